// Control socket server. Its own thread; every command runs under
// instrument_lock. "quit" answers first, then sends SIGTERM to the process,
// which the FUSE loop's handler turns into a clean unmount.
#include "control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "control.h"
#include "firmware.h"

// Serves line commands to several clients from one thread. control_socket_start binds the path and
// creates the wake pipe before it starts server_main, which polls pipe, listener and clients
// together, buffers what each client sends and passes whole lines to control_execute. A client's
// replies go out in the order of its lines. control_socket_stop writes to the pipe to end the
// loop, joins the thread and then releases the descriptors and the path. The client list is local
// to the thread, so it needs no lock.
struct ControlServer {
    int listen_fd = -1;
    int wake[2] = {-1, -1};   // written by control_socket_stop
    std::string path;
    std::thread thread;
};
static ControlServer server;

// pending holds received bytes whose LF has not come yet, since one read may bring half a line or
// several lines.
struct Client {
    int fd;
    std::string pending;
};

// A stream socket may take only part of the reply, so each round resumes at done. Errors,
// including the send timeout set on accept, end it without a report to the caller.
static void send_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += (size_t)n;
    }
}

// Runs every complete line of the client; false when it is to be closed.
static bool serve_lines(Client& c) {
    size_t nl;
    while ((nl = c.pending.find('\n')) != std::string::npos) {
        std::string line = c.pending.substr(0, nl);
        c.pending.erase(0, nl + 1);
        bool quit = false;
        std::string reply;
        {
            // The lock covers the command but not the send below, so a client slow to read its
            // reply does not hold up file operations.
            std::lock_guard<std::mutex> lock(instrument_lock);
            reply = control_execute(line, monotonic_now(), quit);
        }
        send_all(c.fd, reply + "\n");
        if (quit) kill(getpid(), SIGTERM);
    }
    // Complete lines have been removed by now, so the limit applies only to an unfinished tail and
    // keeps a client that sends no LF from growing the buffer without end.
    if (c.pending.size() > 8192) {
        send_all(c.fd, "error line too long\n");
        return false;
    }
    return true;
}

static void server_main() {
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({server.wake[0], POLLIN, 0});
        fds.push_back({server.listen_fd, POLLIN, 0});
        // Client i sits at fds[i + 2], behind the wake pipe and the listener; the read loop below
        // relies on this order.
        for (Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        size_t polled = clients.size();  // a client accepted now is polled next round
        if (fds[1].revents & POLLIN) {
            int fd = accept(server.listen_fd, nullptr, nullptr);
            if (fd >= 0) {
                // A client that stops reading must not hold up the unmount.
                timeval limit = {1, 0};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                clients.push_back({fd, ""});
            }
        }
        // Goes backwards so that erasing client i shifts only clients already handled, and the
        // lower indices still match fds.
        for (size_t i = polled; i-- > 0;) {
            short ev = fds[2 + i].revents;
            if (!ev) continue;
            char buf[4096];
            ssize_t n = read(clients[i].fd, buf, sizeof buf);
            // A read of 0 means the peer has closed; what is left in pending is then an unfinished
            // line and is dropped with the client.
            bool keep = n > 0;
            if (keep) {
                clients[i].pending.append(buf, (size_t)n);
                keep = serve_lines(clients[i]);
            } else if (n < 0 && errno == EINTR) {
                keep = true;
            }
            if (!keep) {
                close(clients[i].fd);
                clients.erase(clients.begin() + (long)i);
            }
        }
    }
    for (Client& c : clients) close(c.fd);
}

int control_socket_start(const char* path) {
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path) {
        std::fprintf(stderr, "dosilink-instrument: control socket path too long: %s\n", path);
        return 1;
    }
    std::strcpy(addr.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) { std::perror("dosilink-instrument: socket"); return 1; }
    unlink(path);  // a socket left by an earlier run that was killed
    if (bind(fd, (sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 16) != 0) {
        std::fprintf(stderr, "dosilink-instrument: control socket %s: %s\n", path, std::strerror(errno));
        close(fd);
        return 1;
    }
    if (pipe2(server.wake, O_CLOEXEC) != 0) { close(fd); unlink(path); return 1; }
    server.listen_fd = fd;
    server.path = path;
    server.thread = std::thread(server_main);
    return 0;
}

void control_socket_stop() {
    if (server.listen_fd < 0) return;
    char x = 1;
    ssize_t r = write(server.wake[1], &x, 1);
    (void)r;
    // The join must come before the closes, because server_main uses these descriptors until it
    // returns.
    server.thread.join();
    close(server.listen_fd);
    close(server.wake[0]);
    close(server.wake[1]);
    unlink(server.path.c_str());
    // Marks the server as stopped, so a second call returns at the check on top instead of joining
    // again.
    server.listen_fd = -1;
}
