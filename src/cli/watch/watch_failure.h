// One output's failed writes in a run (the diary, the CSV, stdout, stderr),
// as /api/status tells them: how many, the first and the latest, the latest
// reason, and whether the latest attempt failed. Pure; whoever keeps one
// guards it with their own lock.
#pragma once
#include <cstdint>

// The outputs, in the order /api/status lists them.
enum WatchOutput { WATCH_OUT_DIARY = 0, WATCH_OUT_CSV, WATCH_OUT_STDOUT, WATCH_OUT_STDERR, WATCH_OUTPUTS };

struct WatchFailure {
    uint64_t count;        // records or lines not written (0: no failure this run)
    int64_t first, last;   // civil seconds (live_time.h) of the first and the latest
    char reason[80];       // the latest: the system's words, or "not read"
    bool ongoing;          // the latest attempt failed: nothing went through since
};

// "diary", "csv", "stdout", "stderr".
const char* watch_output_name(int output);
// Another failure at now (civil seconds); count failures at once (a queue of lines).
void watch_failure_note(WatchFailure* f, const char* reason, int64_t now, uint64_t count = 1);
// A write went through: the failure, if any, is over (its count stays).
void watch_failure_cleared(WatchFailure* f);
// Civil seconds of the PC's clock now.
int64_t watch_failure_now();
