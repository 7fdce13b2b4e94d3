// SessionFlags, the hand-off between the session's thread and the poller,
// and what the time of the last completed poll says about the status it
// brought.
//
// Threads: the flags are atomics with the owners given in poller.h; the
// functions here only read them and may be called from any thread.
#include <chrono>

#include "link/poller.h"

SessionFlags session_flags;

int64_t poll_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A poll that ended after now_ms was read (another thread's) counts as recent.
bool poll_recent(int64_t last_poll_ms, int64_t now_ms, int64_t limit_ms) {
    return last_poll_ms != 0 && now_ms - last_poll_ms <= limit_ms;
}

bool status_fresh_for_record() {
    return poll_recent(session_flags.last_poll_ms.load(std::memory_order_acquire), poll_clock_ms(),
                       STATUS_FRESH_MS);
}
