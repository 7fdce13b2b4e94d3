// The end request on Windows: the console control handler runs on a thread
// of the system's. It only records the request and wakes the main loop; for
// the console's close (and logoff, shutdown) it then holds that thread until
// the loop has sent the exit commands and closed the diary, since the
// process is ended as soon as the handler returns. A service's stop comes
// the same way, from the service's control handler (watch_signals_end).
#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/watch_signals.h"

static HANDLE wake_event;  // set by the handler
static HANDLE done_event;  // set by the main loop when it has ended
static std::atomic<bool> end_asked;

// Windows gives a closing console about 5 s before it ends the process anyway.
static constexpr DWORD CLOSE_HOLD_MS = 10000;

// Made once, by whichever comes first: the loop's install or an end asked
// from another thread before it.
static void make_events() {
    static std::once_flag once;
    std::call_once(once, [] {
        wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    });
}

void watch_signals_end() {
    make_events();
    end_asked = true;
    SetEvent(wake_event);
}

static BOOL WINAPI on_console_event(DWORD event) {
    watch_signals_end();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(done_event, CLOSE_HOLD_MS);
    return TRUE;
}

void watch_signals_install() {
    make_events();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // The printed texts are UTF-8 (units, Cyrillic mode names).
    SetConsoleOutputCP(CP_UTF8);
}

int watch_signals_wait(int ms) {
    if (end_asked) return 1;
    WaitForSingleObject(wake_event, ms < 0 ? 0 : static_cast<DWORD>(ms));
    return end_asked ? 1 : 0;
}

void watch_signals_done() { SetEvent(done_event); }
