// POSIX diary file calls for native builds and tests. There is no share mode
// here: an exclusive flock() taken by the diary's open keeps a second program
// from writing it as a diary too (flock, not fcntl: a lock of the open file,
// which another open and close of the same file in this process cannot drop).
#include "platform/diary_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

static thread_local int last_error = 0;

// Records why a call failed; 1, as the failing calls return.
static int failed(int error) {
    last_error = error != 0 ? error : EIO;
    return 1;
}

// O_NONBLOCK so that a FIFO or a device answers the open at once and can be
// refused; a regular file then goes on blocking as usual.
static intptr_t open_regular(const char* path, int flags) {
    int fd = ::open(path, flags | O_RDWR | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        failed(errno);
        return NO_DIARY_FILE;
    }
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error == 0) return fd;
    failed(error);
    ::close(fd);
    return NO_DIARY_FILE;
}

intptr_t diary_io_open(const char* path) { return open_regular(path, O_CREAT); }

intptr_t diary_io_open_existing(const char* path) { return open_regular(path, 0); }

int diary_io_lock(intptr_t file) {
    while (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return failed(errno == EAGAIN ? EWOULDBLOCK : errno);
    }
    return 0;
}

bool diary_io_in_use(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool in_use = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int r;
        while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        in_use = r != 0 && (errno == EWOULDBLOCK || errno == EAGAIN);
    }
    ::close(fd);  // and with it the lock, if it was had
    return in_use;
}

void diary_io_close(intptr_t file) {
    if (file != NO_DIARY_FILE) ::close(static_cast<int>(file));
}

int diary_io_size(intptr_t file, uint64_t* size) {
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0) return failed(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int diary_io_read_at(intptr_t file, uint64_t offset, void* buf, size_t len) {
    char* p = static_cast<char*>(buf);
    while (len > 0) {
        ssize_t n = ::pread(static_cast<int>(file), p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) return failed(EIO);  // the file ended before len bytes
        p += n;
        offset += static_cast<uint64_t>(n);
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int diary_io_seek(intptr_t file, uint64_t position) {
    if (::lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) < 0) return failed(errno);
    return 0;
}

int diary_io_write(intptr_t file, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = ::write(static_cast<int>(file), p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) return failed(ENOSPC);  // nothing taken: no room for it
        p += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int diary_io_truncate(intptr_t file, uint64_t length) {
    if (::ftruncate(static_cast<int>(file), static_cast<off_t>(length)) != 0) return failed(errno);
    return diary_io_seek(file, length);
}

int diary_io_last_error() { return last_error; }

}  // namespace plat
