// The HTTP server's system calls on Windows: an exclusive bind (without
// it another program could bind the same port over this one) and no
// descriptor limit to mind. Main thread.
#include <winsock2.h>

#include "platform/http_socket.h"

void http_socket_listen_options(uintptr_t socket) {
    BOOL yes = TRUE;
    setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

void http_socket_descriptors(long* limit, long* open) {
    *limit = 1L << 20;
    *open = 0;
}
