// A scripted instrument drive for native tests: replaces the platform's block
// calls (platform/block_io.h) at link time, records every operation and
// serves scripted status blocks or failures. Thread-safe: the poller and the
// test's thread call it at the same time.
#pragma once
#include <string>
#include <vector>

namespace fake {

struct Op {
    std::string kind;  // "exists", "write", "read", "alloc", "free"
    std::string text;  // write: the command text decoded from the block; read: the block served
    bool ok;           // the call reported success
};

// Instrument on removable drive G:, plugged in, DATA.TXT holding "Z";
// no queue, no hold, empty log. Frees nothing: pages still held stay valid.
void reset();
void set_drive(char letter);            // the one removable drive; 0: none at all
void set_present(bool present);         // false: every open fails (unplugged)
void set_status(const char* text);      // DATA.TXT for every read, zero-padded to 512
void queue_status(const char* text);    // served once, by the next read not yet served
void queue_read_failure();              // the next read finds DATA.TXT of the wrong size
// true: a read waits inside the exchange until released; what it serves is
// decided when it goes on.
void hold_reads(bool hold);
bool wait_read_held(int timeout_ms);    // a read is waiting in a hold

std::vector<Op> ops();
std::vector<std::string> delivered_commands();  // texts of the writes that succeeded
int outstanding_pages();                // page_alloc minus page_free

}  // namespace fake
