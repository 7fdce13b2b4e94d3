// print_io on POSIX: write(2) on descriptors 1 and 2. SIGPIPE is ignored
// (watch_signals_install), so a reader that has gone is EPIPE here.
#include <cerrno>
#include <unistd.h>

#include "platform/print_io.h"

int print_io_write(PrintStream stream, const char* data, size_t size) {
    int fd = stream == PRINT_STDOUT ? STDOUT_FILENO : STDERR_FILENO;
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}
