// The DiaryRecorder thread: one record every period while "Record period" is
// ticked and a diary is ready, each within one tick of a completed poll.
// record_period_on and period_countdown are shared with the session's
// thread (atomics); the wake signal and the stop request are under
// wake_mutex. The front end is asked for the period and told the count only
// while diary_lock is not held: the session's thread may be waiting for that
// lock, and the window answers a control access from this thread only on
// that thread. Whether the status is fresh enough for a record is read from
// the session flags' last_poll_ms (atomic, the poller's).
#include <chrono>
#include <condition_variable>

#include "diary/diary.h"
#include "diary/diary_hooks.h"
#include "link/poller.h"
#include "platform/diary_io.h"

// An idle recorder (box clear, no period, or no diary) sleeps until one of
// the things that can end its idleness happens: the box, leaving the period
// edit, a diary choice, the end. It never looks on its own, so idling costs
// nothing.
static std::mutex wake_mutex;
static std::condition_variable wake_signal;
static uint64_t wakes;        // under wake_mutex; one more for every wake
static bool stop_requested;   // under wake_mutex; taken back by the recorder that obeys it

static uint64_t wakes_so_far() {
    std::lock_guard<std::mutex> lock(wake_mutex);
    return wakes;
}

// Takes back a stop request; the caller holds wake_mutex.
static bool take_stop() {
    if (!stop_requested) return false;
    stop_requested = false;  // so a later recorder_main runs again
    return true;
}

// Sleeps until a wake after `seen` (taken before the state was looked at, so
// a wake meanwhile is not lost); true when asked to stop.
static bool idle_until_woken(uint64_t seen) {
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_signal.wait(lock, [seen] { return stop_requested || wakes != seen; });
    return take_stop();
}

// One second of the countdown; only a stop cuts it short. True when asked to stop.
static bool sleep_a_second_or_stop() {
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_signal.wait_for(lock, std::chrono::seconds(1), [] { return stop_requested; });
    return take_stop();
}

// How often a due record looks whether a poll has completed: the poller's
// own pace, so the record lands soon after the poll that makes it fresh.
constexpr auto FRESH_STATUS_STEP = std::chrono::milliseconds(100);

// A record is due but the last completed poll is too old for it to carry:
// waits for a fresh one, or until the box is cleared. True when asked to stop.
static bool wait_for_fresh_status() {
    while (record_period_on && !status_fresh_for_record()) {
        std::unique_lock<std::mutex> lock(wake_mutex);
        wake_signal.wait_for(lock, FRESH_STATUS_STEP, [] { return stop_requested; });
        if (take_stop()) return true;
    }
    return false;
}

void diary_wake_recorder() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex);
        ++wakes;
    }
    wake_signal.notify_all();
}

void set_record_period_on(bool on) {
    record_period_on = on;
    diary_wake_recorder();
}

void reload_countdown(uint32_t period) {
    period_countdown = period;
    diary_wake_recorder();
}

void diary_stop_recorder() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex);
        stop_requested = true;
    }
    wake_signal.notify_all();
}

int recorder_main() {
    for (;;) {
        uint64_t seen = wakes_so_far();
        uint32_t period = diary_record_period();
        period_countdown = period;
        bool wrote = false, stale = false;
        int before = 0, count = 0, error = 0;
        if (record_period_on && period != 0) {
            // diary_ready is looked at under the lock: a choice that closes
            // the diary for a moment and opens it again is then seen whole,
            // never the moment between. The status's age too, right before
            // the row takes its time: a poll that failed or hangs leaves the
            // last reading in device_status, and a record of it stamped later
            // would tell of a moment nobody measured.
            std::lock_guard<std::mutex> lock(diary_lock);
            if (diary_file.file != plat::NO_DIARY_FILE && diary_file.diary_ready) {
                if (status_fresh_for_record()) {
                    before = diary_file.record_count;
                    count = diary_file.record_count = append_record(diary_file.file, before, &error);
                    wrote = true;
                } else {
                    stale = true;
                }
            }
        }
        if (stale) {
            if (wait_for_fresh_status()) return 0;
            continue;
        }
        if (!wrote) {
            if (idle_until_woken(seen)) return 0;
            continue;
        }
        diary_count_changed(count);
        if (count == before) diary_write_failed(before + 1, error);
        // reload_countdown may replace the seconds left at any moment.
        while (period_countdown.load() > 0) {
            if (sleep_a_second_or_stop()) return 0;
            uint32_t left = period_countdown.load();
            while (left > 0 && !period_countdown.compare_exchange_weak(left, left - 1)) {
            }
        }
    }
}
