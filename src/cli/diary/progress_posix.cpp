// The progress bar's terminal check on POSIX systems. Any thread.
#include <unistd.h>

#include "cli/diary/progress.h"

bool progress_stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }
