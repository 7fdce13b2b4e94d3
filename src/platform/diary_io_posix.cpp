// POSIX diary file calls for native builds and tests. There is no share mode
// here: other writers are not locked out.
#include "platform/diary_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

intptr_t diary_io_open(const char* path) {
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return fd < 0 ? NO_DIARY_FILE : fd;
}

intptr_t diary_io_open_existing(const char* path) {
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    return fd < 0 ? NO_DIARY_FILE : fd;
}

void diary_io_close(intptr_t file) {
    if (file != NO_DIARY_FILE) ::close(static_cast<int>(file));
}

int diary_io_size(intptr_t file, uint64_t* size) {
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0) return 1;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int diary_io_read_at(intptr_t file, uint64_t offset, void* buf, size_t len) {
    char* p = static_cast<char*>(buf);
    while (len > 0) {
        ssize_t n = ::pread(static_cast<int>(file), p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        p += n;
        offset += static_cast<uint64_t>(n);
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int diary_io_seek(intptr_t file, uint64_t position) {
    return ::lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) < 0 ? 1 : 0;
}

int diary_io_write(intptr_t file, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::write(static_cast<int>(file), p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int diary_io_truncate(intptr_t file, uint64_t length) {
    if (::ftruncate(static_cast<int>(file), static_cast<off_t>(length)) != 0) return 1;
    return diary_io_seek(file, length);
}

}  // namespace plat
