// The poller: SessionFlags, the only hand-off between the session's thread
// and the poller thread, the clock of the last completed poll, and the
// poller's body. The session (src/session) makes the thread, asks for polls
// and stops it.
//
// Threads: every flag write that reports an outcome (data_ready,
// link_failed, last_poll_ms) is a release store made before poll_requested
// is cleared (also release); the session's thread reads poll_requested with
// acquire, so it sees DeviceStatus and the status buffer as the poller left
// them. The diary's recorder thread reads last_poll_ms only.
#pragma once
#include <atomic>
#include <cstdint>

struct SessionFlags {
    std::atomic<int> poll_requested;  // the session sets (start, tick); poller clears after every cycle
    std::atomic<int> data_ready;      // poller sets on a complete block; start clears
    std::atomic<int> link_failed;     // poller sets on a failed open/size; start and tick clear
    std::atomic<int> stop_requested;  // end of connection sets; start clears
    // poll_clock_ms at the end of the last cycle that read a status block
    // (with or without its end letter); 0 none yet. Poller sets, start
    // clears, the recorder reads.
    std::atomic<int64_t> last_poll_ms;
};
extern SessionFlags session_flags;

// The session's tick (the window's timer, watch's loop): one poll is asked
// for per tick at most.
constexpr int REFRESH_TICK_MS = 700;
// A record carries the last completed poll's status for one tick after that
// poll and no longer: a record that falls due later waits for the next poll,
// so none is written while polls fail or hang.
constexpr int STATUS_FRESH_MS = REFRESH_TICK_MS;
// No poll completed for this many ticks: the exchange hangs (a drive that
// answers no read), and a front end that reconnects may treat the
// instrument as lost.
constexpr int NOT_ANSWERING_TICKS = 5;

int64_t poll_clock_ms();  // steady clock, milliseconds; the clock of last_poll_ms
// Whether a poll that ended at last_poll_ms (0: none) is at most limit_ms old at now_ms.
bool poll_recent(int64_t last_poll_ms, int64_t now_ms, int64_t limit_ms);
// The last completed poll is at most STATUS_FRESH_MS old. Any thread.
bool status_fresh_for_record();

int poller_main();                  // the poller thread's body
void poll_cycle();                  // one exchange and parse
