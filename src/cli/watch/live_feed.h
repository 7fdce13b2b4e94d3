// The watch loop's side of --listen: starts the HTTP server, and after
// every refresh and at every loss hands it a snapshot and a history point.
// Main thread (the watch loop).
#pragma once
#include <string>
#include <vector>

#include "live/live_api.h"
#include "live/metrics.h"
#include "session/sample.h"

// 0 serving on address:port, to the host names allowed as well as the
// address; 1 not (the message, naming option, is on stderr).
int live_feed_start(const char* address, int port, const char* option, const std::vector<std::string>& allowed_hosts);
void live_feed_stop();
// The state of now: sample is the last refresh's (seen: there was one),
// connected whether the instrument answers. A change of connected starts a
// new "since" and, into the history, a gap when it is lost.
void live_feed_publish(const RefreshSample& sample, bool connected, bool seen, const MetricsSnapshot& metrics);
