// The progress bar's terminal check on POSIX systems: stderr a terminal, and
// stdout not that same terminal (rows printed on the screen would be torn
// by the bar). Any thread.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/progress_terminal.h"

bool progress_terminal_allows() {
    if (::isatty(STDERR_FILENO) != 1) return false;
    if (::isatty(STDOUT_FILENO) != 1) return true;
    struct stat out, err;
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_rdev != err.st_rdev || out.st_ino != err.st_ino || out.st_dev != err.st_dev;
}
