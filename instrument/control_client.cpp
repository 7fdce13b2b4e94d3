// One-shot control client. Main thread of a short-lived process.
#include "control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// Sends the lines one at a time over a single connection and reads each reply up to its LF before
// the next line goes out. A reply that does not begin with "ok" sets the status to 1, but the
// remaining lines still run. A connection that breaks midway ends the loop with 2, replacing an
// earlier 1.
int control_ask(const char* socket_path, int count, char** lines) {
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (std::strlen(socket_path) >= sizeof addr.sun_path) return 2;
    std::strcpy(addr.sun_path, socket_path);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (sockaddr*)&addr, sizeof addr) != 0) {
        std::fprintf(stderr, "dosilink-instrument: cannot connect to %s\n", socket_path);
        if (fd >= 0) close(fd);
        return 2;
    }
    int rc = 0;
    for (int i = 0; i < count; ++i) {
        std::string line = std::string(lines[i]) + "\n";
        // MSG_NOSIGNAL makes a vanished server a failed send instead of a SIGPIPE that kills the
        // process.
        if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != (ssize_t)line.size()) { rc = 2; break; }
        std::string reply;
        char c;
        ssize_t n;
        while ((n = read(fd, &c, 1)) == 1 && c != '\n') reply += c;
        if (n != 1) { rc = 2; break; }
        std::printf("%s\n", reply.c_str());
        if (reply.rfind("ok", 0) != 0) rc = 1;
    }
    std::fflush(stdout);
    close(fd);
    return rc;
}
