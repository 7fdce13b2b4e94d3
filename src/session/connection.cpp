// The connection's life on the session's thread: the start (in the window,
// inside the dialog's initialisation), the tick that hands each block to the
// refresh and asks for the next, and the end of the connection. The front
// end is reached only through session_events.h.
//
// Threads: everything here runs on the session's thread (the window's UI
// thread; watch's main thread). It meets the poller only through
// session_flags and through PollerThread::running, which the poller clears
// as its very last act.
#include "session/connection.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "link/commands.h"
#include "link/drive_link.h"
#include "session/refresh.h"
#include "session/session_events.h"

namespace {

// A poller normally ends within one poll cycle plus 100 ms of the stop
// request; a cycle is two sector transfers. Past this the drive is taken to
// hang the poller inside an exchange.
constexpr int POLLER_STOP_TIMEOUT_MS = 3000;
constexpr int START_WAIT_STEP_MS = 100;
// A poll cycle already running when the start stops asking may finish within this.
constexpr int FIRST_BLOCK_GRACE_MS = 1000;
constexpr int STOP_WAIT_STEP_MS = 10;

struct PollerThread {
    std::thread thread;        // made by the start, joined or detached by the end (session's thread)
    std::atomic<int> running;  // 1 from before the thread exists (the start) until the poller returns
    int64_t asked_ms;          // session's thread: poll_clock_ms when the tick last asked for a poll
};
PollerThread poller;

void poller_entry() {
    poller_main();
    poller.running.store(0, std::memory_order_release);
}

// 0 when the poller has returned (and is joined) or never existed; 1 when it
// did not end in time and was let go.
int stop_poller() {
    if (!poller.thread.joinable()) return 0;
    session_flags.stop_requested.store(1, std::memory_order_release);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(POLLER_STOP_TIMEOUT_MS);
    while (poller.running.load(std::memory_order_acquire) == 1) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Still inside an exchange: it keeps the status buffer and the
            // exchange lock, so nothing may be released or sent after this.
            poller.thread.detach();
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(STOP_WAIT_STEP_MS));
    }
    poller.thread.join();
    return 0;
}

}  // namespace

int poller_running() { return poller.running.load(std::memory_order_acquire); }

int start_connection() {
    if (find_device() != 0) return 1;

    session_flags.link_failed.store(0, std::memory_order_relaxed);
    session_flags.stop_requested.store(0, std::memory_order_relaxed);
    session_flags.data_ready.store(0, std::memory_order_relaxed);
    session_flags.poll_requested.store(0, std::memory_order_relaxed);
    session_flags.last_poll_ms.store(0, std::memory_order_relaxed);

    poller.running.store(1, std::memory_order_relaxed);
    try {
        poller.thread = std::thread(poller_entry);  // the thread start publishes the stores above
    } catch (const std::system_error&) {
        poller.running.store(0, std::memory_order_relaxed);
        return 1;
    }
    poller.asked_ms = poll_clock_ms();
    session_flags.poll_requested.store(1, std::memory_order_release);

    // A first block that lacks its end letter sets no outcome flag: ask again
    // after each such cycle, until a complete block or a link failure. No new
    // request goes out after FIRST_BLOCK_TIMEOUT_MS; a cycle still running
    // then may finish within FIRST_BLOCK_GRACE_MS, so that a failed start
    // normally leaves the poller idle and nothing reaches the drive after it.
    auto now = std::chrono::steady_clock::now();
    auto last_request = now + std::chrono::milliseconds(FIRST_BLOCK_TIMEOUT_MS);
    auto give_up = last_request + std::chrono::milliseconds(FIRST_BLOCK_GRACE_MS);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(START_WAIT_STEP_MS));
        now = std::chrono::steady_clock::now();
        if (session_flags.poll_requested.load(std::memory_order_acquire) == 0) {
            if (session_flags.link_failed.load(std::memory_order_acquire) == 1) return 1;
            if (session_flags.data_ready.load(std::memory_order_acquire) == 1) break;
            if (now >= last_request) return 1;
            session_flags.poll_requested.store(1, std::memory_order_release);
        } else if (now >= give_up) {
            return 1;  // a cycle stuck in its exchange: the end of connection deals with it
        }
    }

    // The poller is idle (poll_requested 0) until the first tick: the priming
    // and the front end's first refresh read device_status now.
    prime_shown_values();
    session_connected();
    return 0;
}

void on_refresh_tick() {
    if (session_flags.poll_requested.load(std::memory_order_acquire) == 1) return;
    if (session_flags.link_failed.load(std::memory_order_acquire) == 1) {
        end_connection(1);
        return;
    }
    if (session_flags.data_ready.load(std::memory_order_acquire) == 1) {
        refresh_take_status();
        session_flags.link_failed.store(0, std::memory_order_relaxed);
        poller.asked_ms = poll_clock_ms();
        session_flags.poll_requested.store(1, std::memory_order_release);
    }
}

int poll_not_answering() {
    if (session_flags.poll_requested.load(std::memory_order_acquire) == 0) return 0;
    int64_t now = poll_clock_ms();
    // The poll asked for must itself have waited a whole tick: when the
    // ticks came late (the loop busy elsewhere) that is not the instrument's fault.
    if (now - poller.asked_ms <= REFRESH_TICK_MS) return 0;
    int64_t limit = int64_t{NOT_ANSWERING_TICKS} * REFRESH_TICK_MS;
    return poll_recent(session_flags.last_poll_ms.load(std::memory_order_acquire), now, limit) ? 0 : 1;
}

void end_connection(int link_failure) {
    session_ending();  // stop ticking, release the panel
    int poller_let_go = stop_poller();
    // The poller reads into the buffer and parses it, and the exit commands
    // must not fall into a poll cycle: both wait until it has ended.
    if (!poller_let_go) link_release_status_buffer();
    if (link_failure) {
        session_lost();
    } else if (!poller_let_go) {
        exit_commands();
    }
    session_ended();
}
