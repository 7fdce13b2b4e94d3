// The watch loop's side of --listen: starts the HTTP server, and after
// every refresh and at every loss hands it a snapshot and a history point.
// Main thread (the watch loop).
#pragma once
#include <string>
#include <vector>

#include "cli/watch/live_api.h"
#include "cli/watch/metrics.h"
#include "cli/watch/watch_output.h"

// 0 serving on address:port, to the host names allowed as well as the
// address; 1 not (the message, naming option, is on stderr).
int live_feed_start(const char* address, int port, const char* option, const std::vector<std::string>& allowed_hosts);
void live_feed_stop();
// The state of now: sample is the last refresh's (seen: there was one),
// connected whether the instrument answers. A change of connected starts a
// new "since" and, into the history, a gap when it is lost.
void live_feed_publish(const WatchSample& sample, bool connected, bool seen, const MetricsSnapshot& metrics);
// The normalized value of sample into s (have_normalized, value, unit): the
// diary reader's, at the panel's precision where the diary's row has less.
// Untouched when the sample makes no record. Pure.
void live_feed_normalize(const WatchSample& sample, LiveSnapshot* s);
