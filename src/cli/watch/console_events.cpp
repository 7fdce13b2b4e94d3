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
void diary_count_changed(int count) {
    // A count that grew is a record written: a failure, if any, is over.
    if (watch_state.diary_records.exchange(count) < count) {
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
