// The window boundary for texts: every text of the program is Windows-1251;
// the window system gets it as UTF-16, so it reads right whatever the PC's
// own code page is. UI thread, except where a function says otherwise.
#pragma once
#include <windows.h>
#include <string>

std::wstring widen_1251(const char* text);

void set_text_1251(HWND window, const char* text);
void set_item_text_1251(HWND dialog, int id, const char* text);
void combo_add_1251(HWND combo, const char* text);
// caption may be null: the system's default caption.
int message_box_1251(HWND owner, const char* text, const char* caption, UINT type);

// Paths are kept in the ANSI code page (they go to the A file calls); these
// convert them for the window.
std::wstring widen_ansi(const char* text);
