// What the HTTP server needs from the system beside Asio: the listening
// socket's options and the process's descriptor budget. One version per
// platform (http_socket_posix.cpp, http_socket_win.cpp). Main thread, at
// the server's start.
#pragma once
#include <cstdint>

// Set before bind: a second program on the same port must fail to bind,
// never share it.
void http_socket_listen_options(uintptr_t socket);
// Descriptors this process may have open and has open now; the soft limit
// is raised to the hard one first. Windows has no such limit: a large one.
void http_socket_descriptors(long* limit, long* open);
