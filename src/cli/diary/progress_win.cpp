// The progress bar's terminal check on Windows: a console (GetConsoleMode
// succeeds on its handle); a redirected stderr is a file or a pipe. Any thread.
#include <windows.h>

#include "cli/diary/progress.h"

bool progress_stderr_is_terminal() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}
