// The filters that csv, plot and report share: which records they keep by
// --mode and --from/--to (the options, their checks and the test), and a
// record's local time as civil seconds. Main thread only (the options);
// the tests are pure.
#pragma once
#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "diary/diary_reader.h"

// The record's local time as seconds (civil_seconds); false when its
// date or time is not a real one (a 31st of February, hour 24).
bool filter_record_time(const DiaryRecord& r, int64_t* t);

// "Gamma", "gamma", "Гамма" or "1" and so on: 0 and the mode in *mode, 1 when
// text names no mode.
int filter_parse_mode(const std::string& text, int* mode);
// CLI11 checks for --mode and --from/--to: the message names what is accepted.
CLI::Validator filter_mode_validator();
CLI::Validator filter_time_validator();

// The span --from/--to ask for, as every subcommand that takes them reads it:
// --to with a date alone means the end of that day.
struct FilterTimeRange {
    bool have_from, have_to;
    int64_t from, to;  // civil_seconds, both ends kept
};
// Adds --from and --to (checked with filter_time_validator) to cmd.
void filter_add_time_options(CLI::App* cmd, std::string* from, std::string* to);
// 0 and *r set from the options' texts (empty: not given); 1 after a
// one-line usage message when --to is before --from.
int filter_time_range_set(const char* command, const std::string& from, const std::string& to, FilterTimeRange* r);
bool filter_time_range_keeps(const FilterTimeRange& r, int64_t t);
