// What the watch loop shares with its side of the core's events
// (console_events.cpp) and with its output. Main thread, except
// period_seconds, diary_records and diary_records_written, which the
// recorder thread reads and writes (atomics), and diary_write_errors and
// diary_failure, which both write (the latter under failure_lock).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "cli/watch/watch_failure.h"
#include "cli/watch/watch_output.h"
#include "present/panel_text.h"

struct WatchState {
    bool connection_ended;   // the connection has ended (session_ended)
    bool refreshed;          // a refresh ran since the loop last cleared it
    bool have_panel;         // panel holds the current mode's last evaluation
    PanelReading panel;      // as the panel would draw it
    WatchSample sample;      // taken at the end of the last refresh
    std::atomic<unsigned> period_seconds;  // the periodic record's period (0: none)
    std::atomic<int> diary_records;        // the open diary's count: the highest told since it opened
    std::atomic<uint64_t> diary_records_written;  // records this run appended
    std::atomic<uint64_t> diary_write_errors;  // records (and description rows) not written
    std::mutex failure_lock;
    WatchFailure diary_failure;            // those failures, for /api/status (failure_lock)
};
extern WatchState watch_state;
