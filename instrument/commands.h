// Command blocks written to ZATA.TXT: recognising one ("COMMANDLINE:" + text
// + CR, zero-filled), the line the command log keeps for it, and what each
// command does to the instrument. Pure; callers hold instrument_lock.
#pragma once
#include <cstdint>
#include <string>

#include "model.h"

constexpr int COMMAND_PREFIX_LEN = 12;  // "COMMANDLINE:"

// 0 and the command text (without the block's own final CR) when the 512
// bytes are a command block; 1 otherwise.
int decode_command(const uint8_t* block, std::string& text);

// The log line of one 512-byte block: the command text with CR as \r (other
// control bytes and backslashes escaped so that one block stays one line), or
// "?" and the hex of the first 16 bytes when the block is not a command.
std::string command_log_line(const uint8_t* block);

enum CommandResult {
    COMMAND_IGNORED,    // unknown, malformed, or one without visible effect
    COMMAND_APPLIED,    // the state changed
    COMMAND_STATUS,     // "2": the caller advances the model and serves a fresh block
};

CommandResult apply_command(Instrument& in, const std::string& text);
