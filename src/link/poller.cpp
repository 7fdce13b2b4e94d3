// The poller thread: runs one status exchange whenever the session asks for
// it, and reports the outcome through session_flags.
//
// Threads: poller_main and poll_cycle run on the poller thread only. While
// poll_requested is 1 the poller owns drive_link.status_buffer and writes
// device_status (the parser holds status_lock for the block). Every outcome
// flag is stored before poll_requested is cleared, both with release, so
// the session's thread, once it loads poll_requested == 0 with acquire, also
// sees the flag, the status buffer and device_status as this cycle left them.
// A cycle that read a block also stamps last_poll_ms, which the recorder
// reads on its own.
#include "link/poller.h"

#include <chrono>
#include <thread>

#include "link/drive_link.h"
#include "link/status_parser.h"

void poll_cycle() {
    if (link_poll_exchange() != 0) {
        session_flags.link_failed.store(1, std::memory_order_release);
        session_flags.poll_requested.store(0, std::memory_order_release);
        return;
    }
    // A block without its end letter still updated the fields it carried;
    // data_ready and link_failed keep their values then.
    if (parse_status_block(drive_link.status_buffer))
        session_flags.data_ready.store(1, std::memory_order_release);
    session_flags.last_poll_ms.store(poll_clock_ms(), std::memory_order_release);
    session_flags.poll_requested.store(0, std::memory_order_release);
}

int poller_main() {
    for (;;) {
        if (session_flags.poll_requested.load(std::memory_order_acquire) == 1)
            poll_cycle();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Looked at only after the sleep: the thread ends at most one poll
        // cycle plus 100 ms after the end of connection asks for it.
        if (session_flags.stop_requested.load(std::memory_order_acquire) == 1)
            return 0;
    }
}
