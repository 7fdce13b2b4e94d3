// The progress bar's terminal check on Windows: stderr a console (GetConsoleMode
// succeeds on its handle; a redirected one is a file or a pipe), and stdout
// not one: a process has one console, so a console stdout is the same
// screen, where rows printed would be torn by the bar. Any thread.
#include <windows.h>

#include "platform/progress_terminal.h"

static bool is_console(DWORD which) {
    HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

bool progress_terminal_allows() { return is_console(STD_ERROR_HANDLE) && !is_console(STD_OUTPUT_HANDLE); }
