// Snapshots of the watch loop for the HTTP server. Main thread only; the
// server copies what it is handed under its own lock.
#include "cli/watch/live_feed.h"

#include <cmath>

#include "cli/watch/http_server.h"
#include "cli/watch/live_api.h"
#include "cli/watch/live_time.h"
#include "diary/diary_reader.h"
#include "link/device_status.h"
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

void live_feed_normalize(const WatchSample& sample, LiveSnapshot* s) {
    DiaryKeptRecord kept;
    if (watch_record_of(sample, 1, &kept) != 0) return;
    s->have_normalized = kept.record.have_normalized;
    s->normalized_value = kept.record.normalized_value;
    s->normalized_unit = kept.record.normalized_unit;  // static: outlives kept
    // The diary's row holds a flux in whole particles; the panel shows it
    // with two decimals in that same unit, and so do the status and chart.
    const int mode = sample.values.mode;
    if (sample.have_reading && (mode == MODE_ALPHA || mode == MODE_BETA)) {
        double shown = watch_shown_value(sample);
        s->have_normalized = std::isfinite(shown);
        s->normalized_value = s->have_normalized ? shown : 0;
    }
}

void live_feed_publish(const WatchSample& sample, bool connected, bool seen, const MetricsSnapshot& metrics) {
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
    if (seen) live_feed_normalize(sample, &s);
    http_server_publish(s);
    // A point per refresh while connected; one gap when the connection goes.
    if (connected || (feed.published && feed.was_connected))
        http_server_remember(live_history_point(s, http_server_seconds()));
    feed.published = true;
    feed.was_connected = connected;
}
