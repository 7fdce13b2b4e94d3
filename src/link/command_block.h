// The 512-byte command block written to ZATA.TXT: "COMMANDLINE:" + text +
// carriage return, zero-filled. Pure; any thread.
#pragma once
#include <cstdint>

constexpr int COMMAND_BLOCK_SIZE = 512;
constexpr int COMMAND_TEXT_MAX = 498;  // 512 - 12 (prefix) - 1 (CR) - 1 (zero)

// Fills block[0..511]. Returns 0, or 1 (block all zero) when the text is
// longer than COMMAND_TEXT_MAX.
int build_command_block(const char* text, uint8_t* block);
