// watch's printed lines through a writer thread per stream (watch_print.h).
// The queue, the counts and the failure record of a stream are guarded by
// its lock, which no one holds while writing: a caller waits at most for
// another caller's push, never for the reader. The stdout writer may take
// stderr's lock inside its own (to tell), never the other way round.
#include "cli/watch/watch_print.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* NOT_READ = "not read";

struct Printer {
    PrintStream stream;
    Printer* teller;                 // the stderr printer, where this one's counts are told
    std::mutex lock;
    std::condition_variable wake;    // a line queued, or the end asked
    std::condition_variable moved;   // the writer finished a line, or returned
    std::deque<std::string> queue;
    bool ending;
    bool done;                       // the writer has returned
    uint64_t finished;               // lines the writer is through with (written or lost)
    uint64_t dropped, lost;          // not told yet
    std::string lost_reason;
    bool failing;                    // the latest write failed (said once per stretch)
    WatchFailure failure;
    std::thread thread;
};

// Made at start and never freed: a writer let go at the end may still be
// inside its write when the process ends.
Printer* printers[2];
bool stopped;  // watch_print_stop has run: lines are written there and then

const char* name_of(PrintStream stream) { return stream == PRINT_STDOUT ? "stdout" : "stderr"; }

std::string lines_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

// What p has not printed and not told yet, as stderr lines; the counts are
// then told. Under p's lock.
std::string untold(Printer* p) {
    std::string out;
    if (p->dropped)
        out += std::string(name_of(p->stream)) + ": " + lines_text(p->dropped) + " dropped while nobody read it\n";
    if (p->lost)
        out += std::string(name_of(p->stream)) + ": " + lines_text(p->lost) + " lost: " + p->lost_reason + "\n";
    p->dropped = p->lost = 0;
    return out;
}

// Queues a line for p, dropping it when the queue is full (unless forced:
// watch's own word on what was not printed). Under p's lock.
void push(Printer* p, const std::string& line, bool forced) {
    if (!forced && p->queue.size() >= WATCH_PRINT_QUEUE_LINES) {
        ++p->dropped;
        watch_failure_note(&p->failure, NOT_READ, watch_failure_now());
        return;
    }
    p->queue.push_back(line);
    p->wake.notify_one();
}

void tell(Printer* p, const std::string& text) {
    if (text.empty()) return;
    Printer* err = p->teller;
    if (p == err) {
        push(p, text, true);
        return;
    }
    std::lock_guard<std::mutex> hold(err->lock);
    push(err, text, true);
}

void writer(Printer* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->wake.wait(hold, [p] { return !p->queue.empty() || p->ending; });
        if (p->queue.empty()) break;
        std::string line = std::move(p->queue.front());
        p->queue.pop_front();
        hold.unlock();
        int error = print_io_write(p->stream, line.data(), line.size());
        hold.lock();
        ++p->finished;
        if (error) {
            ++p->lost;
            p->lost_reason = std::strerror(error);
            watch_failure_note(&p->failure, p->lost_reason.c_str(), watch_failure_now());
            // Said at once on stderr, the count when the stream takes lines again.
            if (!p->failing && p->stream == PRINT_STDOUT)
                tell(p, std::string(name_of(p->stream)) + ": cannot print: " + p->lost_reason + "\n");
            p->failing = true;
        } else {
            p->failing = false;
            watch_failure_cleared(&p->failure);
            // Caught up: what was missed is told once, here.
            if (p->queue.empty()) tell(p, untold(p));
        }
        p->moved.notify_all();
    }
    p->done = true;
    p->moved.notify_all();
}

// Asks p's writer to end once its queue is written and waits while it makes
// progress; a writer still held by its reader is let go, and what it had
// left counts as dropped.
void finish(Printer* p, int stall_ms, int total_ms) {
    std::unique_lock<std::mutex> hold(p->lock);
    p->ending = true;
    p->wake.notify_one();
    auto give_up = Clock::now() + std::chrono::milliseconds(total_ms);
    auto stall = std::chrono::milliseconds(stall_ms);
    while (!p->done) {
        uint64_t seen = p->finished;
        auto until = std::min(give_up, Clock::now() + stall);
        p->moved.wait_until(hold, until, [p, seen] { return p->done || p->finished != seen; });
        if (!p->done && (p->finished == seen || Clock::now() >= give_up)) break;
    }
    bool done = p->done;
    if (!done) {
        p->dropped += p->queue.size();
        watch_failure_note(&p->failure, NOT_READ, watch_failure_now(), p->queue.size());
        p->queue.clear();
    }
    hold.unlock();
    if (done) p->thread.join();
    else p->thread.detach();
}

}  // namespace

void watch_print_start() {
    stopped = false;
    for (int s : {PRINT_STDOUT, PRINT_STDERR}) {
        Printer* p = new Printer{};
        p->stream = static_cast<PrintStream>(s);
        printers[s] = p;
    }
    for (Printer* p : printers) {
        p->teller = printers[PRINT_STDERR];
        p->thread = std::thread(writer, p);
    }
}

void watch_print_line(PrintStream stream, const std::string& line) {
    Printer* p = printers[stream];
    if (p && !stopped) {
        std::lock_guard<std::mutex> hold(p->lock);
        if (!p->ending) {
            push(p, line, false);
            return;
        }
    }
    print_io_write(stream, line.data(), line.size());
}

void watch_print_stop(int stall_ms, int total_ms) {
    Printer* out = printers[PRINT_STDOUT];
    Printer* err = printers[PRINT_STDERR];
    if (!out || !err || stopped) return;
    finish(out, stall_ms, total_ms);
    std::string text;
    {
        std::lock_guard<std::mutex> hold(out->lock);
        text = untold(out);
    }
    {
        // stdout's counts on stderr, which still runs, then stderr's own
        // drops after its queue (lines it lost have no one to be told to).
        std::lock_guard<std::mutex> hold(err->lock);
        err->lost = 0;
        text += untold(err);
        if (!text.empty()) push(err, text, true);
    }
    finish(err, stall_ms, total_ms);
    stopped = true;
}

WatchFailure watch_print_failure(PrintStream stream) {
    Printer* p = printers[stream];
    if (!p) return WatchFailure{};
    std::lock_guard<std::mutex> hold(p->lock);
    return p->failure;
}
