// What the live page and its API answer, from one snapshot of the watch
// loop: /api/status, the Server-Sent Event of a change, the text a change
// is told by, /api/history's entries. Pure; the HTTP server's thread, on
// copies it took under its own lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/watch/metrics.h"
#include "cli/watch/history_ring.h"
#include "cli/watch/watch_output.h"

struct LiveSnapshot {            // built by the watch loop (live_feed), copied by the server
    bool seen;                   // an instrument answered in this run: sample is its last refresh
    bool connected;
    int64_t since;               // civil seconds: the connection, the loss, or the search began
    WatchSample sample;
    bool have_normalized;        // the diary reader's normalized value of sample
    double normalized_value;
    std::string_view normalized_unit;  // the diary reader's static UTF-8; empty without a value
    MetricsSnapshot metrics;     // /metrics
};

// The threshold bar as the panel draws it: percent of the full bar and
// its colour ("green", "yellow", "red").
struct LiveBar {
    double percent;  // 0 to 100, one decimal
    const char* colour;
};
LiveBar live_bar(double ratio);

// GET /api/status: the fields of a --json line, then "connected", "since",
// "panel" (the texts the window's panel shows, UTF-8), "no_device" and
// "errors" (what failed this run: the diary, the CSV, the printed lines).
// No line end.
std::string live_status_json(const LiveSnapshot& s);
// The event sent to /events for s: "data: STATUS\n\n".
std::string live_event_text(const LiveSnapshot& s);
// Everything of s the page shows (not the time of the reading): two
// snapshots with the same text need no event between them.
std::string live_shown_text(const LiveSnapshot& s);
// One /api/history entry, appended to out.
void live_history_entry(std::string* out, const HistoryPoint& p);
// The history point of a snapshot (a gap when not connected).
HistoryPoint live_history_point(const LiveSnapshot& s, uint32_t steady_s);
