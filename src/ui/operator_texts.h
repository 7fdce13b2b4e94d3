// Texts of the operator's message boxes, in Windows-1251, and the clock
// edits' number parse. Pure; any thread.
#pragma once

enum Prompt {
    PROMPT_CLEAR_DOSE,           // 1015
    PROMPT_CLEAR_DEVICE_DIARY,   // 5005
    PROMPT_CLEAR_LOCAL_DIARY,    // 1021
    PROMPT_SELECT_DIARY_FIRST,   // 40007 with no diary chosen
};

// English whenever language is not 0 (Russian).
const char* prompt_text(Prompt prompt, int language);
// nullptr: the box keeps the system's default caption.
const char* prompt_caption(Prompt prompt, int language);

// The leading decimal digits of text as a number; 0 when it starts with none.
int parse_clock_field(const char* text);
