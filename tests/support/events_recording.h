// The core's events recorded for tests, in the order the core raised them,
// with what the front end would have seen at each.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "link/device_status.h"

// The session's events, by name: "connected", "refreshed", "ending",
// "lost", "ended". Written on the session's thread only.
struct RecordedEvents {
    std::vector<std::string> calls;
    std::vector<DeviceStatus> refreshed;  // device_status as each refresh handed it over
};
extern RecordedEvents recorded_events;
void recorded_events_reset();

// The diary's hooks (any thread). The period as the operator would have
// typed it; the hook reads it like GetDlgItemInt without sign: digits only,
// else 0.
void diary_test_set_period_text(const char* text);
extern std::atomic<int> diary_test_period_reads;  // calls of diary_record_period
extern std::atomic<int> diary_test_shown_count;   // last count the diary told, -1 none
// Calls of diary_write_failed, and the record number and error of the last.
extern std::atomic<int> diary_test_write_failures;
extern std::atomic<int> diary_test_failed_number;
extern std::atomic<int> diary_test_failed_error;
