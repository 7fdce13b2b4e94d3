// watch's HTTP server: /metrics, the live page and its API, on one thread
// of its own (Asio), with the limits of http_rules.h. The watch loop only
// hands it snapshots; the server copies them under its own live_lock and
// never holds that lock (nor the status or diary lock, which it never
// takes) while writing to a socket, so no client can hold up a poll, a
// diary record or a printed line.
// start/stop/port: main thread. publish/remember: the watch loop's thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/watch/history_ring.h"
#include "cli/watch/live_api.h"

// Listens on exactly address:port (a numeric address; port 0: any free
// one) and serves from a thread of its own, to requests whose Host names
// the address, localhost on a loopback address, or one of allowed_hosts
// (lower case, see http_host_allowed). 0 listening; 1 not (the message,
// naming option as the user gave it, is on stderr).
int http_server_start(const char* address, int port, const char* option = "--listen",
                      const std::vector<std::string>& allowed_hosts = {});
// Closes every connection and joins the thread; harmless when not started.
void http_server_stop();
// The port being served, 0 when not serving.
int http_server_port();
// The watch loop's latest state: what the next answers and events tell.
void http_server_publish(const LiveSnapshot& snapshot);
// Keeps a point in the history ring.
void http_server_remember(const HistoryPoint& point);
// Seconds since the server started, by the steady clock: a point's age.
uint32_t http_server_seconds();
