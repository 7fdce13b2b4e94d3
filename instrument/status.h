// The status block the instrument serves in DATA.TXT: every key of the
// instrument's state in ASCII, "K<value>," in a fixed order, the three-value
// keys t, u, v as three comma-ended values, then "Z", zero-filled to 512
// bytes. Pure; callers hold instrument_lock.
#pragma once
#include <cstddef>
#include <string>

#include "model.h"

constexpr int STATUS_BLOCK_SIZE = 512;
constexpr int FORCED_TEXT_MAX = 40;   // longest value a bench may force
// The 36 value keys in block order; "Z" ends the block.
extern const char STATUS_KEYS[];

// What a test bench layers over the model's own readings.
struct StatusOverrides {
    bool forced[128];                          // by key letter
    char forced_text[128][FORCED_TEXT_MAX + 1];
    bool noend;                                // leave out the end letter
};

bool status_key_valid(char key);  // one of STATUS_KEYS

// The value text of one key as the block carries it (for t/u/v the three
// values joined by commas), ignoring overrides.
std::string status_value(const Instrument& in, char key);

// Fills out[0..511]; returns the length of the text before the zero fill.
// Fields that would not fit before the end letter are left out.
int format_status_block(const Instrument& in, const StatusOverrides& ov, char* out);

// "A=20.00 B=50.00 ... y=0": the values the next block would carry, in block
// order; spaces and backslashes inside values escaped as \x20 and \\.
std::string format_status_line(const Instrument& in, const StatusOverrides& ov);
