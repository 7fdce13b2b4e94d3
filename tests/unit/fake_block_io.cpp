// Scripted platform block calls for native tests (see fake_block_io.h).
// Any thread: every entry point takes the fake's one mutex.
#include "fake_block_io.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "platform/block_io.h"

namespace {

// Replaces the platform's block calls with one drive kept in memory, so a test can script what the
// code under test reads and then inspect what it wrote. The fake functions set the state, while
// the plat functions act on it and append to its log, under the same mutex. A read first waits out
// a hold, then checks the path, then serves the oldest queued entry, or the standing status when
// the queue is empty. The path and the drive's presence are judged at the time of the call, so a
// test can unplug the drive between two calls.
struct Scripted {
    bool fail;
    std::string text;
};

struct FakeDrive {
    std::mutex lock;
    std::condition_variable changed;
    char letter = 'G';
    bool present = true;
    std::string status = "Z";
    std::deque<Scripted> queue;
    bool hold = false;
    // Raised and lowered by the waiting read itself, so reset() leaves it alone: zeroing it there
    // would take it to -1 when the read wakes.
    int held_reads = 0;
    std::vector<fake::Op> log;
    // Kept across reset(), so that a page allocated before it is still recognised when it is
    // freed.
    std::set<void*> pages;
};
FakeDrive drive;

// Takes no lock itself: the caller must hold it. An empty path fails at its first character, so
// the second is not read.
bool on_drive(const char* path) {
    return drive.letter != 0 && drive.present && path[0] == drive.letter && path[1] == ':';
}

std::string decode_command(const unsigned char* block) {
    static const char prefix[] = "COMMANDLINE:";
    if (std::memcmp(block, prefix, 12) != 0) return "<not a command block>";
    // 12 bytes of prefix and at most 500 of text make up the 512 of the block, so an unterminated
    // text is not read past its end.
    std::string text(reinterpret_cast<const char*>(block) + 12,
                     strnlen(reinterpret_cast<const char*>(block) + 12, 500));
    if (text.empty() || text.back() != '\r') return "<no carriage return>";
    text.pop_back();
    return text;
}

}  // namespace

namespace fake {

void reset() {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.letter = 'G';
    drive.present = true;
    drive.status = "Z";
    drive.queue.clear();
    drive.hold = false;
    drive.log.clear();
    drive.changed.notify_all();
}

void set_drive(char letter) {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.letter = letter;
}

void set_present(bool present) {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.present = present;
}

void set_status(const char* text) {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.status = text;
}

void queue_status(const char* text) {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.queue.push_back({false, text});
}

void queue_read_failure() {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.queue.push_back({true, ""});
}

void hold_reads(bool hold) {
    std::lock_guard<std::mutex> g(drive.lock);
    drive.hold = hold;
    drive.changed.notify_all();
}

bool wait_read_held(int timeout_ms) {
    std::unique_lock<std::mutex> g(drive.lock);
    // The condition is tested before sleeping, so a read already held returns true at once.
    return drive.changed.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                  [] { return drive.held_reads > 0; });
}

std::vector<Op> ops() {
    std::lock_guard<std::mutex> g(drive.lock);
    return drive.log;
}

std::vector<std::string> delivered_commands() {
    std::lock_guard<std::mutex> g(drive.lock);
    std::vector<std::string> out;
    for (const Op& op : drive.log)
        if (op.kind == "write" && op.ok) out.push_back(op.text);
    return out;
}

int outstanding_pages() {
    std::lock_guard<std::mutex> g(drive.lock);
    return static_cast<int>(drive.pages.size());
}

}  // namespace fake

namespace plat {

void set_critical_error_mode() {}

void* page_alloc(size_t size) {
    // aligned_alloc wants a multiple of the alignment: 1024 becomes 4096, 4097 becomes 8192.
    size_t rounded = (size + 4095) / 4096 * 4096;
    void* p = std::aligned_alloc(4096, rounded);
    if (p) std::memset(p, 0, rounded);
    std::lock_guard<std::mutex> g(drive.lock);
    drive.pages.insert(p);
    drive.log.push_back({"alloc", "", p != nullptr});
    return p;
}

void page_free(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> g(drive.lock);
    // A pointer that is not on record, such as one freed twice, is logged as failed and kept from
    // std::free.
    bool known = drive.pages.erase(p) == 1;
    drive.log.push_back({"free", "", known});
    if (known) std::free(p);
}

bool drive_is_removable(const char* drive_text) {
    std::lock_guard<std::mutex> g(drive.lock);
    return drive.letter != 0 && drive_text[0] == drive.letter;
}

int block_file_exists(const char* path) {
    std::lock_guard<std::mutex> g(drive.lock);
    bool ok = on_drive(path) && std::strstr(path, "DATA.TXT") != nullptr;
    drive.log.push_back({"exists", path, ok});
    return ok ? 0 : 1;
}

int block_write(const char* path, const void* block512) {
    std::lock_guard<std::mutex> g(drive.lock);
    bool ok = on_drive(path) && std::strstr(path, "ZATA.TXT") != nullptr;
    // Failed writes are logged with their text too; delivered_commands() filters them out by ok.
    drive.log.push_back({"write", decode_command(static_cast<const unsigned char*>(block512)), ok});
    return ok ? 0 : 1;
}

int block_read(const char* path, void* block512) {
    std::unique_lock<std::mutex> g(drive.lock);
    if (drive.hold) {
        ++drive.held_reads;
        drive.changed.notify_all();
        // Waiting releases the mutex, so the test can change the drive or the queue meanwhile;
        // hence the path check comes after it.
        drive.changed.wait(g, [] { return !drive.hold; });
        --drive.held_reads;
    }
    bool ok = on_drive(path) && std::strstr(path, "DATA.TXT") != nullptr;
    std::string served;
    // A read that fails on its path leaves the queue as it was for the next one.
    if (ok && !drive.queue.empty()) {
        Scripted next = drive.queue.front();
        drive.queue.pop_front();
        ok = !next.fail;
        served = next.text;
    } else if (ok) {
        served = drive.status;
    }
    if (ok) {
        std::memset(block512, 0, 512);
        std::memcpy(block512, served.data(), served.size() < 512 ? served.size() : 512);
    }
    drive.log.push_back({"read", served, ok});
    return ok ? 0 : 1;
}

}  // namespace plat
