// The exchange baseline of watch's measurement: a process that makes only
// the status exchange the instrument requires, every 700 ms, with the calls
// watch's poller makes on Linux: the status command block ("COMMANDLINE:2"
// and a carriage return, zero-filled to 512 bytes) written to ZATA.TXT,
// then 512 bytes of DATA.TXT read, each file opened uncached (O_DIRECT
// where the file system takes it, page-aligned buffers) and closed again.
// watch's figures over these show what it adds to the exchange itself. It
// ends after the seconds given (default 60) or at SIGTERM; the exit code is
// the number of exchanges that failed (at most 255). One thread.
//   baseline_exchange_posix MOUNTPOINT [SECONDS]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

static constexpr size_t BLOCK = 512;
alignas(4096) static unsigned char command_block[BLOCK];
alignas(4096) static unsigned char status_block[BLOCK];
static volatile sig_atomic_t stop;

static void on_term(int) { stop = 1; }

// Uncached where the file system allows it, as the poller opens the files.
static int open_block(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_DIRECT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EINVAL) fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd;
}

static int status_exchange(const std::string& root) {
    std::memset(command_block, 0, BLOCK);
    std::memcpy(command_block, "COMMANDLINE:2\r", 14);
    int fd = open_block(root + "/ZATA.TXT", O_WRONLY | O_CREAT);
    if (fd < 0) return 1;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && pwrite(fd, command_block, BLOCK, 0) == static_cast<ssize_t>(BLOCK);
    close(fd);
    if (!ok) return 1;
    fd = open_block(root + "/DATA.TXT", O_RDONLY);
    if (fd < 0) return 1;
    ok = fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(BLOCK) &&
         pread(fd, status_block, BLOCK, 0) == static_cast<ssize_t>(BLOCK);
    close(fd);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc < 2) return 255;
    const std::string root = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    std::signal(SIGTERM, on_term);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const double end = next.tv_sec + next.tv_nsec / 1e9 + seconds;
    unsigned failed = 0;
    while (!stop) {
        if (status_exchange(root) != 0) ++failed;
        next.tv_nsec += 700 * 1000 * 1000L;
        if (next.tv_nsec >= 1000 * 1000 * 1000L) {
            next.tv_nsec -= 1000 * 1000 * 1000L;
            ++next.tv_sec;
        }
        if (next.tv_sec + next.tv_nsec / 1e9 >= end) break;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR && !stop) {
        }
    }
    return failed > 255 ? 255 : static_cast<int>(failed);
}
