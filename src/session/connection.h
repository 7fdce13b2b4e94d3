// Poll cycle and connection life: SessionFlags, the poller thread, the
// connection start, the 700 ms tick and the end of the connection.
//
// Threads: SessionFlags is the only hand-off between the UI thread and the
// poller. Every flag write that reports an outcome (data_ready, link_failed)
// is a release store made before poll_requested is cleared (also release);
// the UI thread reads poll_requested with acquire, so it sees DeviceStatus
// and the status buffer as the poller left them.
#pragma once
#include <atomic>

struct SessionFlags {
    std::atomic<int> poll_requested;  // UI sets (start, tick); poller clears after every cycle
    std::atomic<int> data_ready;      // poller sets on a complete block; start clears
    std::atomic<int> link_failed;     // poller sets on a failed open/size; start and tick clear
    std::atomic<int> stop_requested;  // end of connection sets; start clears
};
extern SessionFlags session_flags;

int poller_main();                  // the poller thread's body
void poll_cycle();                  // one exchange and parse
int start_connection();             // 0: found and first complete block parsed; 1: no instrument
void on_refresh_tick();             // WM_TIMER
void end_connection(int link_failure);  // 1: lost or never found; 0: normal end
// 1 from the start of a poller thread until its body has returned. The end
// of connection waits for it with a bound; a poller let go after that bound
// (stuck in an exchange) stays 1 until it finally returns.
int poller_running();

// How long the start waits for a first block with its end letter before
// giving up (it keeps asking for polls meanwhile).
constexpr int FIRST_BLOCK_TIMEOUT_MS = 5000;
