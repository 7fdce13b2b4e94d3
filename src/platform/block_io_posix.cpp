// POSIX side of the block files for native builds and tools: plain paths,
// uncached where the file system allows it (O_DIRECT; tmpfs and some others
// refuse it, then the page cache is used). Both files are opened only as
// themselves: never through a symbolic link (a folder could point ZATA.TXT
// at any file of the machine), never as anything but a regular file, and
// without waiting on a FIFO or a device. There are no drive letters here:
// drive_is_removable() is always false, so a native find_device() finds
// nothing; tests that need a drive script it or call the block functions on
// their own paths. Any thread; nothing is kept between calls.
#include "platform/block_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

void set_critical_error_mode() {}

void* page_alloc(size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, 4096, size) != 0) return nullptr;
    std::memset(p, 0, size);
    return p;
}

void page_free(void* p) {
    std::free(p);
}

bool drive_is_removable(const char*) {
    return false;
}

// The file itself, a regular one, or -1. O_NONBLOCK only for the open: a
// FIFO answers it at once (and is refused), a regular file then blocks as
// usual. *st is the open file's.
static int open_plain(const char* path, int flags, struct stat* st) {
    int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    int fl = -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || (fl = fcntl(fd, F_GETFL)) < 0 ||
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EACCES;  // not the EINVAL that would make open_direct try again
        return -1;
    }
    return fd;
}

static int open_direct(const char* path, int flags, struct stat* st) {
    int fd = open_plain(path, flags | O_DIRECT, st);
    if (fd < 0 && errno == EINVAL) fd = open_plain(path, flags, st);
    return fd;
}

// A direct transfer that the device's sector size refuses is done through
// the cache instead, so the block still gets there: to the same file only.
static void transfer(int fd, const struct stat& first, const char* path, int flags, void* buf, bool write) {
    ssize_t n = write ? pwrite(fd, buf, 512, 0) : pread(fd, buf, 512, 0);
    if (n >= 0 || errno != EINVAL) return;
    struct stat st;
    int fd2 = open_plain(path, flags, &st);
    if (fd2 < 0) return;
    if (st.st_dev == first.st_dev && st.st_ino == first.st_ino) {
        if (write) (void)!pwrite(fd2, buf, 512, 0);
        else (void)!pread(fd2, buf, 512, 0);
    }
    close(fd2);
}

int block_file_exists(const char* path) {
    struct stat st;
    int fd = open_direct(path, O_RDONLY, &st);
    if (fd < 0) return 1;
    close(fd);
    return 0;
}

int block_write(const char* path, const void* block512) {
    struct stat st;
    int fd = open_direct(path, O_WRONLY | O_CREAT, &st);  // created when absent, never truncated
    if (fd < 0) return 1;
    transfer(fd, st, path, O_WRONLY, const_cast<void*>(block512), true);
    close(fd);
    return 0;
}

int block_read(const char* path, void* block512) {
    struct stat st;
    int fd = open_direct(path, O_RDONLY, &st);
    if (fd < 0) return 1;
    if (st.st_size != 512) {
        close(fd);
        return 1;
    }
    transfer(fd, st, path, O_RDONLY, block512, false);
    close(fd);
    return 0;
}

}  // namespace plat
