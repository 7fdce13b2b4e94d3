// watch's side of what the core tells a front end: the session's events
// (session_events.h) and the diary's hooks. dosilink-cli links these in
// place of the window's, so the same session (start, tick, refresh,
// evaluation, crossing, end) runs without a window. Main thread (the
// session's thread), except the diary hooks (recorder thread too).
#include <cstring>
#include <string>

#include "cli/watch/watch_print.h"
#include "cli/watch/watch_state.h"
#include "diary/diary_hooks.h"
#include "session/refresh.h"
#include "session/session_events.h"

WatchState watch_state;

void session_connected() { watch_state.have_panel = false; }

void session_refreshed(const RefreshOutcome& outcome) {
    // The panel's change test and evaluation, as the window draws them.
    if (outcome.have_reading) {
        watch_state.panel = outcome.panel;
        watch_state.have_panel = true;
    }
    // The poller is still idle here: the sample is one block's values.
    watch_take_sample(&watch_state.sample);
    watch_state.refreshed = true;
}

// There is no timer and no panel bitmap: the loop stops ticking itself once
// the connection has ended.
void session_ending() {}
// The loop tells "lost" from "never found" and says so itself.
void session_lost() {}
void session_ended() { watch_state.connection_ended = true; }

unsigned diary_record_period() { return watch_state.period_seconds.load(); }
// Told after every append (the count unchanged when it failed) and set by
// the loop at every opening: a rise past the highest count told is records
// this run wrote, and a failure, if any, is over. The recorder's and the
// loop's appends may tell out of order; a count below the highest is one
// already counted.
void diary_count_changed(int count) {
    int high = watch_state.diary_records.load();
    while (count > high && !watch_state.diary_records.compare_exchange_weak(high, count)) {
    }
    if (count > high) {
        watch_state.diary_records_written += static_cast<uint64_t>(count - high);
        std::lock_guard<std::mutex> hold(watch_state.failure_lock);
        watch_failure_cleared(&watch_state.diary_failure);
    }
}

// One line per failed record; the count goes to /metrics, /api/status and
// the exit code. The line is queued: a stderr nobody reads holds up no record.
void diary_write_failed(int number, int error) {
    ++watch_state.diary_write_errors;
    {
        std::lock_guard<std::mutex> hold(watch_state.failure_lock);
        watch_failure_note(&watch_state.diary_failure, std::strerror(error), watch_failure_now());
    }
    watch_print_line(PRINT_STDERR,
                     "diary: cannot write record " + std::to_string(number) + ": " + std::strerror(error) + "\n");
}
