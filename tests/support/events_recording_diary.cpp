// The diary's hooks, recorded (events_recording.h). Any thread: the recorder
// asks for the period and tells its count from its own.
#include <mutex>
#include <string>

#include "diary/diary_hooks.h"
#include "events_recording.h"

// Stands in for a front end: the period is parsed from text a test sets under a mutex, and what
// the hooks are told goes into atomics, readable from another thread.
std::atomic<int> diary_test_period_reads{0};
std::atomic<int> diary_test_shown_count{-1};

static std::mutex period_mutex;
static std::string period_text = "60";

void diary_test_set_period_text(const char* text) {
    std::lock_guard<std::mutex> lock(period_mutex);
    period_text = text;
}

unsigned diary_record_period() {
    ++diary_test_period_reads;
    std::lock_guard<std::mutex> lock(period_mutex);
    // At most nine digits, 999999999, so the value fits in unsigned and stoul cannot throw.
    if (period_text.empty() || period_text.size() > 9) return 0;
    for (char c : period_text)
        if (c < '0' || c > '9') return 0;
    return static_cast<unsigned>(std::stoul(period_text));
}

void diary_count_changed(int count) { diary_test_shown_count = count; }

std::atomic<int> diary_test_write_failures{0};
std::atomic<int> diary_test_failed_number{0};
std::atomic<int> diary_test_failed_error{0};

void diary_write_failed(int number, int error) {
    diary_test_failed_number = number;
    diary_test_failed_error = error;
    // Raised last, so a test that sees the new count finds this failure's number and error already
    // stored.
    ++diary_test_write_failures;
}
