// Client side of the control socket, for scripts: dosilink-instrument --ask
// SOCKET LINE... sends each line over one connection and prints each reply.
#pragma once

// Exit status: 0 every reply began with "ok", 1 some did not, 2 no connection.
int control_ask(const char* socket_path, int count, char** lines);
