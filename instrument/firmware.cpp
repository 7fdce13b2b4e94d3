// The firmware's reaction to the drive's files. Callers hold instrument_lock.
#include "firmware.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "commands.h"

// Keeps the served block in step with the model. A command block is logged, decoded and applied,
// and the block is then formatted again, after moving model time if the command asks for a fresh
// one. Formatting alone moves no time.
Firmware firmware;
std::mutex instrument_lock;

double monotonic_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void firmware_render() {
    Firmware& f = firmware;
    if (f.block_on) {
        std::memset(f.data, 0, sizeof f.data);
        std::memcpy(f.data, f.block_text.data(), f.block_text.size() < sizeof f.data ? f.block_text.size() : sizeof f.data);
    } else {
        format_status_block(f.in, f.ov, f.data);
    }
}

void firmware_fresh_block(double now) {
    Firmware& f = firmware;
    // With step 10 the model moves 10 seconds however long the real gap was; with step 0,
    // last_advance 100 and now 103.5 it moves 3.5.
    model_advance(f.in, f.step > 0 ? f.step : now - f.last_advance);
    f.last_advance = now;
    f.last_render = now;
    firmware_render();
}

void firmware_auto_refresh(double now) {
    // With refresh 5 and last_render 100, an open at 104.9 keeps the block and one at 105 renews
    // it.
    if (firmware.refresh > 0 && now - firmware.last_render >= firmware.refresh) firmware_fresh_block(now);
}

void firmware_log(const std::string& line) {
    Firmware& f = firmware;
    // The cap bounds memory only; lines beyond it still reach the file.
    if (f.log.size() < 1000000) f.log.push_back(line);
    if (f.log_fd >= 0) {
        // One write per line on an O_APPEND descriptor: a reader never sees half a line.
        std::string l = line + "\n";
        ssize_t r = write(f.log_fd, l.data(), l.size());
        (void)r;
    }
}

void firmware_command_block(const uint8_t* block, double now) {
    firmware_log(command_log_line(block));
    std::string text;
    if (decode_command(block, text) != 0) return;
    CommandResult r = apply_command(firmware.in, text);
    if (r == COMMAND_STATUS) {
        firmware.status_commands++;
        firmware_fresh_block(now);
    } else if (r == COMMAND_APPLIED) {
        firmware_render();
    }
}
