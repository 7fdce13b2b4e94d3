// The record of an output's failed writes. Pure but for the clock; any
// thread (the caller holds the record's lock).
#include "cli/watch/watch_failure.h"

#include <cstdio>

#include "cli/watch/live_time.h"
#include "platform/local_time.h"

const char* watch_output_name(int output) {
    switch (output) {
    case WATCH_OUT_DIARY: return "diary";
    case WATCH_OUT_CSV: return "csv";
    case WATCH_OUT_STDOUT: return "stdout";
    default: return "stderr";
    }
}

void watch_failure_note(WatchFailure* f, const char* reason, int64_t now, uint64_t count) {
    if (count == 0) return;
    if (f->count == 0) f->first = now;
    f->count += count;
    f->last = now;
    std::snprintf(f->reason, sizeof f->reason, "%s", reason);
    f->ongoing = true;
}

void watch_failure_cleared(WatchFailure* f) { f->ongoing = false; }

int64_t watch_failure_now() {
    plat::LocalTime t;
    plat::local_time(&t);
    return live_civil_seconds(t);
}
