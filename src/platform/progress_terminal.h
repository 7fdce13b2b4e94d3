// Whether a progress bar may be drawn: stderr an interactive terminal that
// stdout is not (rows printed on the same screen would be torn by the bar).
// The Windows build links progress_terminal_win.cpp, native builds
// progress_terminal_posix.cpp. Any thread.
#pragma once

bool progress_terminal_allows();
