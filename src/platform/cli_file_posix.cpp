// The diary subcommands' file calls, natively (POSIX). Main thread only;
// the signal handler here only removes the temporary file, cuts standard
// output's file back, and ends.
#include "platform/cli_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary file while it exists, so that Ctrl-C, SIGTERM or SIGHUP
// (the run ended from outside) leave no half-written file behind it.
static char pending[PATH_MAX + 64];
static volatile sig_atomic_t have_pending = 0;
// Standard output's file while csv writes it: where it is cut back to.
static off_t stdout_cut = 0;
static volatile sig_atomic_t have_stdout_cut = 0;

static void on_end_signal(int sig) {
    if (have_pending) unlink(pending);
    // Only a file this run made longer is cut (fstat and ftruncate are
    // async-signal-safe); the main thread is the one that writes it and the
    // one the signal finds, so no block of it lands after the cut.
    struct stat st;
    if (have_stdout_cut && fstat(STDOUT_FILENO, &st) == 0 && st.st_size > stdout_cut)
        (void)!ftruncate(STDOUT_FILENO, stdout_cut);
    raise(sig);  // the default action, reset on entry, once this returns
}

static void install_end_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_end_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal ignored by whoever started us stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
    }
}

static void watch_for_end(const std::string& name) {
    have_pending = 0;
    if (name.size() >= sizeof pending) return;
    std::memcpy(pending, name.c_str(), name.size() + 1);
    have_pending = 1;
    install_end_handler();
}

static CliFileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return CLI_FILE_REGULAR;
    if (S_ISDIR(mode)) return CLI_FILE_FOLDER;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return CLI_FILE_DEVICE;
    if (S_ISFIFO(mode)) return CLI_FILE_FIFO;
    return CLI_FILE_OTHER;
}

static void fill(const struct stat& st, CliFileInfo* info) {
    info->kind = kind_of(st.st_mode);
    info->id = CliFileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    info->size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    info->mode = static_cast<unsigned>(st.st_mode & 0777);
    info->owner = static_cast<unsigned>(st.st_uid);
    info->group = static_cast<unsigned>(st.st_gid);
}

int cli_file_look(const std::string& path, CliFileInfo* info, int* error) {
    *info = CliFileInfo{CLI_FILE_MISSING, false, {0, 0}, 0, 0, 0, 0};
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        *error = errno;
        return 1;
    }
    if (!S_ISLNK(st.st_mode)) {
        fill(st, info);
        return 0;
    }
    info->link = true;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        *error = errno;
        return 1;
    }
    fill(st, info);
    info->link = true;
    return 0;
}

int cli_file_open_read(const std::string& path, std::FILE** f, CliFileInfo* info, int* error) {
    *f = nullptr;
    *info = CliFileInfo{CLI_FILE_MISSING, false, {0, 0}, 0, 0, 0, 0};
    // O_NONBLOCK: opening a FIFO without a writer, or some devices, would
    // otherwise wait for ever before fstat could tell what it is.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return 1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        close(fd);
        return 1;
    }
    fill(st, info);
    if (!S_ISREG(st.st_mode)) {
        *error = 0;
        close(fd);
        return 1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (*f = fdopen(fd, "rb")) == nullptr) {
        *error = errno;
        close(fd);
        return 1;
    }
    return 0;
}

int cli_file_resolve(const std::string& path, std::string* target, int* error) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        *error = errno;
        return 1;
    }
    *target = resolved;
    std::free(resolved);
    return 0;
}

int cli_file_create_temp(const std::string& stem, std::FILE** f, std::string* path, int* error) {
    // mkostemp creates with O_CREAT|O_EXCL: an existing name, a symbolic
    // link to anywhere included, is never opened but passed over.
    std::string name = stem + "XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return 1;
    }
    *f = fdopen(fd, "w+b");
    if (*f == nullptr) {
        *error = errno;
        close(fd);
        unlink(name.c_str());
        return 1;
    }
    *path = name;
    watch_for_end(name);
    return 0;
}

unsigned cli_file_new_mode() {
    mode_t mask = umask(0);  // the only way to read it; put back at once
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

int cli_file_set_access(std::FILE* f, unsigned mode, bool keep_owner, unsigned owner, unsigned group,
                        int* error) {
    int fd = fileno(f);
    // An owner this process may not give is simply not given: the file is
    // then ours, as any file we create. Before the mode: a change of owner
    // may clear bits.
    if (keep_owner && fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group));
    if (fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
        *error = errno;
        return 1;
    }
    return 0;
}

int cli_file_sync(std::FILE* f, int* error) {
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) {
        *error = errno;
        return 1;
    }
    return 0;
}

void cli_file_start_writeback(std::FILE* f) {
    if (std::fflush(f) != 0) return;
#ifdef __linux__
    sync_file_range(fileno(f), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

int cli_file_replace(const std::string& from, const std::string& to, int* error) {
    have_pending = 0;  // from now on the name may be the result's
    if (rename(from.c_str(), to.c_str()) != 0) {
        *error = errno;
        return 1;
    }
    return 0;
}

void cli_file_remove(const std::string& path) {
    have_pending = 0;
    unlink(path.c_str());
}

void cli_file_binary_stdout() {}

CliStdoutKind cli_stdout_kind(uint64_t* begins_at, uint64_t* ends_at) {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) return CLI_STDOUT_STREAM;
    if (S_ISREG(st.st_mode)) {
        int flags = fcntl(STDOUT_FILENO, F_GETFL);
        off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
        if (flags < 0 || at < 0) return CLI_STDOUT_STREAM;
        *begins_at = static_cast<uint64_t>(at);
        *ends_at = static_cast<uint64_t>(st.st_size);
        return CLI_STDOUT_FILE;
    }
    struct stat null_st;
    if (S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) &&
        st.st_rdev == null_st.st_rdev)
        return CLI_STDOUT_NULL;
    return CLI_STDOUT_STREAM;
}

void cli_stdout_guard(uint64_t at) {
    // Before anything is written: each block then reaches the file whole
    // in one write, and nothing waits in a buffer to land after a cut.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    stdout_cut = static_cast<off_t>(at);
    have_stdout_cut = 1;
    install_end_handler();
}

void cli_stdout_unguard() {
    have_stdout_cut = 0;
}

static int write_all(const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

int cli_stdout_cut_back(uint64_t at, uint64_t written) {
    if (written == 0) return 0;
    std::fflush(stdout);
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) return 1;
    // What others wrote into the file after this run's bytes (stderr
    // sharing it: a read error told), kept; a few lines at most.
    uint64_t ours_end = at + written, size = static_cast<uint64_t>(st.st_size);
    std::string after;
    if (size > ours_end) {
        after.resize(static_cast<size_t>(size - ours_end < 65536 ? size - ours_end : 65536));
        // Standard output is mostly open for writing only: read through a
        // descriptor of our own on the same file.
        int fd = open("/proc/self/fd/1", O_RDONLY | O_CLOEXEC);
        ssize_t n = fd < 0 ? -1 : pread(fd, after.data(), after.size(), static_cast<off_t>(ours_end));
        if (fd >= 0) close(fd);
        after.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (ftruncate(STDOUT_FILENO, static_cast<off_t>(at)) != 0) return 1;
    if (lseek(STDOUT_FILENO, static_cast<off_t>(at), SEEK_SET) < 0) return 1;
    return write_all(after.data(), after.size());
}

int cli_file_size_now(std::FILE* f, uint64_t* size) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return 1;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}
