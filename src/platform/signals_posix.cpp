// The end request on POSIX: SIGINT, SIGTERM and SIGHUP are blocked in every
// thread and taken synchronously by the main loop's wait, so no handler runs
// inside the core's code and every other thread carries on undisturbed. A
// closed stdout pipe must not kill the program either. Main thread only.
#include <csignal>
#include <ctime>
#include <signal.h>
#include <unistd.h>

#include "platform/watch_signals.h"

static sigset_t end_signals;
static bool end_asked;

void watch_signals_install() {
    sigemptyset(&end_signals);
    sigaddset(&end_signals, SIGINT);
    sigaddset(&end_signals, SIGTERM);
    sigaddset(&end_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &end_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int watch_signals_wait(int ms) {
    if (end_asked) return 1;
    if (ms < 0) ms = 0;
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    int taken = sigtimedwait(&end_signals, nullptr, &wait);
    if (taken > 0) end_asked = true;
    return end_asked ? 1 : 0;
}

// From another thread: the same request a SIGTERM makes.
void watch_signals_end() { kill(getpid(), SIGTERM); }

void watch_signals_done() {}
