// The HTTP server's system calls on Linux: SO_REUSEADDR only (a restart
// binds at once; SO_REUSEPORT, which would let two programs share the
// port, stays off) and the descriptor limit. Main thread.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "platform/http_socket.h"

void http_socket_listen_options(uintptr_t socket) {
    int yes = 1;
    setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void http_socket_descriptors(long* limit, long* open) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        rlimit raised = r;
        raised.rlim_cur = r.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    *limit = r.rlim_cur == RLIM_INFINITY || r.rlim_cur > 1L << 30 ? 1L << 30 : static_cast<long>(r.rlim_cur);
    long count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') count++;
        closedir(d);
        count--;  // the listing's own
    } else {
        for (int fd = 0; fd < 4096 && fd < *limit; fd++)
            if (fcntl(fd, F_GETFD) != -1) count++;
    }
    *open = count;
}
