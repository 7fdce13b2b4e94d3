// The firmware's side of the drive: the served DATA.TXT block, the ZATA.TXT
// contents, the command log, and the bench's switches (plugged, size, noend,
// a verbatim block). One record for the run.
//
// Threads: the FUSE loop (fs.cpp) and the control socket thread
// (control_socket.cpp) both use `firmware`, always under instrument_lock.
// Functions here expect the caller to hold it.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model.h"
#include "status.h"

constexpr size_t ZATA_MAX = 1 << 20;  // a small drive; larger writes get ENOSPC

struct Firmware {
    Instrument in;
    StatusOverrides ov;
    bool plugged;
    long data_size;                 // size DATA.TXT reports (512 unless a bench says)
    bool block_on;                  // serve block_text instead of the model's block
    std::string block_text;
    char data[STATUS_BLOCK_SIZE];   // DATA.TXT as served now
    std::vector<uint8_t> zata;      // ZATA.TXT contents
    bool zata_exists;
    std::vector<std::string> log;   // one line per command block, arrival order
    int log_fd;                     // -1 without --log
    double step;                    // > 0: model seconds per "2" instead of real time
    double refresh;                 // > 0: a read of a block older than this serves a fresh one
    double last_advance;            // monotonic seconds of the last model advance
    double last_render;             // monotonic seconds of the last fresh block
    long status_commands;           // "2" blocks seen
};

extern Firmware firmware;
extern std::mutex instrument_lock;

double monotonic_now();

// Re-formats DATA.TXT from the state without moving time.
void firmware_render();
// Moves the model to `now` (or by `step`) and serves a fresh block.
void firmware_fresh_block(double now);
// Called on open of DATA.TXT: the instrument refreshes a stale block itself.
void firmware_auto_refresh(double now);
// One 512-byte block written at offset 0 of ZATA.TXT: log it, act on it.
void firmware_command_block(const uint8_t* block, double now);
// Appends a line to the log (memory and --log file, written at once).
void firmware_log(const std::string& line);
