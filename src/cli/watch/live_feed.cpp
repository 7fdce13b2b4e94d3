// Snapshots of the watch loop for the HTTP server. Main thread only; the
// server copies what it is handed under its own lock.
#include "cli/watch/live_feed.h"

#include "live/http_server.h"
#include "live/live_api.h"
#include "live/live_time.h"
#include "platform/local_time.h"

namespace {

struct LiveFeed {
    bool running;
    bool published;       // a snapshot went out since the start
    bool was_connected;
    int64_t since;        // civil seconds of the last change of connected
};
LiveFeed feed;

}  // namespace

int live_feed_start(const char* address, int port, const char* option, const std::vector<std::string>& allowed_hosts) {
    if (http_server_start(address, port, option, allowed_hosts) != 0) return 1;
    feed = LiveFeed{};
    feed.running = true;
    return 0;
}

void live_feed_stop() {
    if (!feed.running) return;
    http_server_stop();
    feed.running = false;
}

void live_feed_publish(const RefreshSample& sample, bool connected, bool seen, const MetricsSnapshot& metrics) {
    if (!feed.running) return;
    if (!feed.published || connected != feed.was_connected) {
        plat::LocalTime now;
        plat::local_time(&now);
        feed.since = live_civil_seconds(now);
    }
    LiveSnapshot s{};
    s.seen = seen;
    s.connected = connected;
    s.since = feed.since;
    s.sample = sample;
    s.metrics = metrics;
    http_server_publish(s);
    // A point per refresh while connected; one gap when the connection goes.
    if (connected || (feed.published && feed.was_connected))
        http_server_remember(live_history_point(s, http_server_seconds()));
    feed.published = true;
    feed.was_connected = connected;
}
