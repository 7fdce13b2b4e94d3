// The status-block parser: one pass over the 512 bytes, no allocation.
// Poller thread only, inside a poll cycle; it holds status_lock for the block.
#pragma once
#include <cstdint>

#include "link/device_status.h"

constexpr int STATUS_BLOCK_SIZE = 512;

// Parses block[0..511] into device_status. Returns true when the end letter
// "Z" was met where a key letter was expected, false when the block ran out.
bool parse_status_block(const uint8_t* block);

// Working state of one parse; lives on the parsing thread's stack.
struct StatusParser {
    const uint8_t* block;                 // the 512 bytes being parsed
    int parse_position;                   // next byte to read; may pass 511 by up to four
    char field_text[FIELD_TEXT_MAX + 1];  // current value text, zero-terminated
};

// Reads one value text from parse_position into field_text (at most 40
// bytes, copied as they are) and moves parse_position past the value and its
// separator. Returns field_text.
const char* read_field_value(StatusParser* parser);

// Number conversions of value texts (and of typed thresholds), fixed to the
// classic locale whatever the process locale: leading blanks, a sign, then
// the longest decimal number ("12.5e3"); 0 when there is none. Reals that
// overflow give +-HUGE_VAL and vanishing ones 0. Integers outside 32 bits
// saturate at INT32_MIN / INT32_MAX. Conversion stops at the first zero byte.
double classic_atof(const char* text);
int32_t classic_atoi(const char* text);
