// The DiaryRecorder thread: one record every period while "Record period" is
// ticked and a diary is ready. record_period_on and period_countdown are
// shared with the UI thread (atomics). The window is asked for the period
// and shown the count only while diary_lock is not held: the UI thread may
// be waiting for that lock, and a control access from this thread waits for
// the UI thread to answer.
#include <chrono>
#include <condition_variable>

#include "diary/diary.h"
#include "diary/diary_hooks.h"
#include "platform/diary_io.h"

std::atomic<bool> record_period_on{false};
std::atomic<uint32_t> period_countdown{0};

// How long the idle loop waits before it looks at the period, the box and the
// diary again: short enough to start at once when the box is ticked, long
// enough that an idle recorder costs nothing.
static constexpr std::chrono::milliseconds IDLE_WAIT{200};

static std::mutex stop_mutex;
static std::condition_variable stop_wake;
static bool stop_requested;  // under stop_mutex; taken back by the recorder that obeys it

// Sleeps, unless asked to stop; true when asked to stop.
static bool sleep_or_stop(std::chrono::milliseconds how_long) {
    std::unique_lock<std::mutex> lock(stop_mutex);
    if (!stop_wake.wait_for(lock, how_long, [] { return stop_requested; })) return false;
    stop_requested = false;  // so a later recorder_main runs again
    return true;
}

void set_record_period_on(bool on) { record_period_on = on; }

void reload_countdown(uint32_t period) { period_countdown = period; }

void diary_stop_recorder() {
    std::lock_guard<std::mutex> lock(stop_mutex);
    stop_requested = true;
    stop_wake.notify_all();
}

int recorder_main() {
    for (;;) {
        uint32_t period = diary_window_read_period();
        period_countdown = period;
        if (!record_period_on || period == 0 || !diary_file.diary_ready) {
            if (sleep_or_stop(IDLE_WAIT)) return 0;
            continue;
        }
        bool wrote = false;
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(diary_lock);
            if (diary_file.file != plat::NO_DIARY_FILE && diary_file.diary_ready) {
                count = diary_file.record_count = append_record(diary_file.file, diary_file.record_count);
                wrote = true;
            }
        }
        if (wrote) diary_window_show_count(count);
        // reload_countdown may replace the seconds left at any moment.
        while (period_countdown.load() > 0) {
            if (sleep_or_stop(std::chrono::seconds(1))) return 0;
            uint32_t left = period_countdown.load();
            while (left > 0 && !period_countdown.compare_exchange_weak(left, left - 1)) {
            }
        }
    }
}
