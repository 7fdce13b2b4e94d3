// Mount fixture for the instrument's FUSE tests. Test thread only.
#include "mount_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef INSTRUMENT_BINARY
#error INSTRUMENT_BINARY must name the dosilink-instrument executable
#endif

// Runs the instrument as a child process on a temporary folder and talks to it through its control
// socket and through file calls on the mount. start() has to succeed before the other calls are
// useful, and stop() ends the process and removes the folder. Both rely on pid, where -1 means
// there is no child left to signal or wait for.
static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool mounted(const std::string& mnt) {
    std::ifstream in("/proc/mounts");
    std::string dev, point, rest;
    // Takes the first two fields of a line and discards the rest, so the next pass begins at a new
    // device name.
    while (in >> dev >> point && std::getline(in, rest)) {
        if (point == mnt) return true;
    }
    return false;
}

int MountedInstrument::start(const std::vector<std::string>& options) {
    char tmpl[] = "/tmp/dosilink-instrument-test.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    mnt = dir + "/drive";
    sock = dir + "/control.sock";
    log = dir + "/commands.log";
    mkdir(mnt.c_str(), 0755);
    std::vector<std::string> args = {INSTRUMENT_BINARY, mnt, "--control", sock, "--log", log};
    args.insert(args.end(), options.begin(), options.end());
    pid = fork();
    if (pid == 0) {
        // An instrument must not outlive a test binary that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The pointers borrow the strings in args, which stay alive until execv replaces the
        // process.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stream buffers inherited
        // from the test process.
        _exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
        int status;
        // The child ended before it was ready. It is reaped here, so pid is cleared to keep stop()
        // from signalling a number that may be reused.
        if (waitpid(pid, &status, WNOHANG) == pid) { pid = -1; return 1; }
        struct stat st;
        // The socket file and the mount can appear before the instrument answers, so an actual
        // reply is required too. The loop waits about ten seconds in total.
        if (stat(sock.c_str(), &st) == 0 && mounted(mnt) && control("info").rfind("ok", 0) == 0) return 0;
        sleep_ms(10);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return 1;
}

int MountedInstrument::stop() {
    int status = 0;
    if (pid < 0) {
        // start() failed or the caller reaped the child itself, so just the folder is left to
        // remove.
        if (!dir.empty()) std::system(("rm -rf --one-file-system " + dir).c_str());
        return -1;
    }
    control("quit");
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        // After about five seconds the child is killed. It then has no exit code, and the result
        // is -1.
        if (i == 499) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        sleep_ms(10);
    }
    pid = -1;
    if (mounted(mnt)) std::system(("fusermount3 -u " + mnt + " 2>/dev/null").c_str());
    // Keeps rm from descending into the drive if it is still mounted.
    std::system(("rm -rf --one-file-system " + dir).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MountedInstrument::control(const std::string& line) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr starts zeroed and its last byte is left alone, so the path stays terminated.
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, (sockaddr*)&addr, sizeof addr) != 0) { close(fd); return ""; }
    std::string l = line + "\n";
    if (write(fd, l.data(), l.size()) != (ssize_t)l.size()) { close(fd); return ""; }
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') reply += c;
    close(fd);
    return reply;
}

// Zeroed memory for O_DIRECT, which needs aligned buffers. aligned_alloc wants a size that is a
// multiple of the alignment, so 512 becomes 4096 and 4097 becomes 8192.
struct AlignedBuffer {
    void* p;
    explicit AlignedBuffer(size_t n) : p(std::aligned_alloc(4096, (n + 4095) / 4096 * 4096)) {
        std::memset(p, 0, (n + 4095) / 4096 * 4096);
    }
    ~AlignedBuffer() { std::free(p); }
};

int MountedInstrument::write_zata(const void* bytes, size_t n, off_t offset, bool direct, int extra_flags) {
    int fd = open(path("ZATA.TXT").c_str(), O_WRONLY | O_CREAT | extra_flags | (direct ? O_DIRECT : 0), 0644);
    if (fd < 0) return 1;
    AlignedBuffer buf(n);
    std::memcpy(buf.p, bytes, n);
    // The outcome of the write is not reported. Tests judge it by the log, the file size or the
    // next block.
    ssize_t w = pwrite(fd, buf.p, n, offset);
    (void)w;
    close(fd);
    return 0;
}

int MountedInstrument::command(const std::string& text, bool direct) {
    // The zeros pad the command to a whole block: "S3" takes 12 + 2 + 1 = 15 bytes and 497 zeros
    // follow. The text may have at most 499 characters.
    char block[512] = {};
    std::string s = "COMMANDLINE:" + text + "\r";
    std::memcpy(block, s.data(), s.size());
    return write_zata(block, 512, 0, direct);
}

int MountedInstrument::read_data(std::string& out, bool direct, size_t cap) {
    out.clear();
    int fd = open(path("DATA.TXT").c_str(), O_RDONLY | (direct ? O_DIRECT : 0));
    if (fd < 0) return 1;
    AlignedBuffer buf(cap);
    // A direct read needs a length in whole sectors, so cap is rounded up here and the result is
    // cut back to cap below.
    ssize_t n = pread(fd, buf.p, (cap + 511) / 512 * 512, 0);
    close(fd);
    if (n < 0) return 1;
    out.assign((const char*)buf.p, (size_t)n < cap ? (size_t)n : cap);
    return 0;
}

std::string MountedInstrument::fresh_block(bool direct) {
    std::string out;
    if (command("2", direct) != 0 || read_data(out, direct) != 0) return "";
    return out;
}

std::vector<std::string> MountedInstrument::log_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}
