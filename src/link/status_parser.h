// The status-block parser: one pass over the 512 bytes, no allocation.
// Poller thread only, inside a poll cycle; it holds status_lock for the block.
#pragma once
#include <cstdint>

constexpr int STATUS_BLOCK_SIZE = 512;

// Parses block[0..511] into device_status. Returns true when the end letter
// "Z" was met where a key letter was expected, false when the block ran out.
bool parse_status_block(const uint8_t* block);
