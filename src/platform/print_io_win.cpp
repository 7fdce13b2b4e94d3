// print_io on Windows: WriteFile on the standard handles (a console, a pipe
// or a file alike), each "\n" written as "\r\n". A pipe whose reader has
// gone is EPIPE, as on POSIX (Windows says ERROR_NO_DATA or
// ERROR_BROKEN_PIPE, Wine ERROR_PIPE_NOT_CONNECTED).
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/print_io.h"

int print_io_write(PrintStream stream, const char* data, size_t size) {
    HANDLE h = GetStdHandle(stream == PRINT_STDOUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return EBADF;
    std::string text;
    text.reserve(size + 8);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') text += '\r';
        text += data[i];
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        DWORD chunk = left > 65536 ? 65536 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) {
            DWORD error = GetLastError();
            bool gone = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
            return gone ? EPIPE : EIO;
        }
        p += written;
        left -= written;
    }
    return 0;
}
