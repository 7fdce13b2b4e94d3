// The one JSON writer of watch's lines and the live service's documents:
// numbers, strings, keys, and a sample's fields in the --json line's order
// (the one key list). Pure; any thread.
#pragma once
#include <string>
#include <string_view>

#include "session/sample.h"

// The shortest text that reads back as v (as /metrics and the CSV write
// it), or null for what JSON cannot hold.
void live_json_number(std::string& out, double v);
// A string, control characters as \u00XX.
void live_json_string(std::string& out, std::string_view s);
// "name": after a comma unless it is the first in its object.
void live_json_key(std::string& out, const char* name);
// The fields of a --json line, without braces: time, mode, value, unit,
// stat_error, dose_time, over_threshold, threshold, normalized_value,
// normalized_unit, serial_number, device_type, instrument. s null: no
// instrument has answered yet (every value null or empty). panel_figure:
// the normalized value as the panel shows it, else the diary row's.
void live_json_sample_fields(std::string& out, const RefreshSample* s, bool panel_figure);
