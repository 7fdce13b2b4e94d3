// The bench's control socket: a thread serving control.cpp's protocol on a
// Unix stream socket, several clients at once.
#pragma once

// Binds PATH (replacing a stale socket there), listens and starts the thread.
// Start it with SIGINT/SIGTERM/SIGHUP blocked so that they reach the FUSE
// loop. 0 on success, 1 on failure (message on stderr).
int control_socket_start(const char* path);
// Stops the thread, closes every connection and removes the socket file.
void control_socket_stop();
