// The poller: SessionFlags, the only hand-off between the session's thread
// and the poller thread, and the poller's body. The session (src/session)
// makes the thread, asks for polls and stops it.
//
// Threads: every flag write that reports an outcome (data_ready,
// link_failed) is a release store made before poll_requested is cleared
// (also release); the session's thread reads poll_requested with acquire, so
// it sees DeviceStatus and the status buffer as the poller left them.
#pragma once
#include <atomic>

struct SessionFlags {
    std::atomic<int> poll_requested;  // the session sets (start, tick); poller clears after every cycle
    std::atomic<int> data_ready;      // poller sets on a complete block; start clears
    std::atomic<int> link_failed;     // poller sets on a failed open/size; start and tick clear
    std::atomic<int> stop_requested;  // end of connection sets; start clears
};
extern SessionFlags session_flags;

int poller_main();                  // the poller thread's body
void poll_cycle();                  // one exchange and parse
