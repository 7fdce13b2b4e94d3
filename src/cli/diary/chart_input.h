// What plot and report share: reading a diary through the streaming reader
// with the progress bar, telling a file that is no diary, the record's time,
// the --mode and --from/--to arguments, and writing the result (to a regular
// file only, never over the diary it came from). Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/diary/diary_output.h"
#include "cli/diary/diary_verdict.h"
#include "diary/diary_reader.h"

// The record's local time as seconds (civil_seconds); false when its
// date or time is not a real one (a 31st of February, hour 24).
bool chart_record_time(const DiaryRecord& r, int64_t* t);

// "Gamma", "gamma", "Гамма" or "1" and so on: 0 and the mode in *mode, 1 when
// text names no mode.
int chart_parse_mode(const std::string& text, int* mode);
// CLI11 checks for --mode and --from/--to: the message names what is accepted.
CLI::Validator chart_mode_validator();
CLI::Validator chart_time_validator();

// The span --from/--to ask for, as every subcommand that takes them reads it:
// --to with a date alone means the end of that day.
struct ChartTimeRange {
    bool have_from, have_to;
    int64_t from, to;  // civil_seconds, both ends kept
};
// Adds --from and --to (checked with chart_time_validator) to cmd.
void chart_add_time_options(CLI::App* cmd, std::string* from, std::string* to);
// 0 and *r set from the options' texts (empty: not given); 1 after a
// one-line usage message when --to is before --from.
int chart_time_range_set(const char* command, const std::string& from, const std::string& to, ChartTimeRange* r);
bool chart_time_range_keeps(const ChartTimeRange& r, int64_t t);

// Opens path and, before reading it, the output out_path into *out; then
// reads path through hooks (progress bar on a terminal), gathering what was
// not understood in *verdict (hooks.on_malformed must forward there with
// cli_verdict_malformed). 0 when there is a result to write (*out ready):
// a diary, possibly with parts left out. 1 with *exit_code set and one line
// on stderr when there is none (nothing written): CLI_EXIT_USAGE for an
// output that is the diary itself, CLI_EXIT_FAILURE for an input or an
// output that cannot be had and for a file that is refused.
int chart_read_diary(const char* command, const std::string& path, const std::string& out_path,
                     CliOutput* out, DiaryReader* reader, const DiaryReaderHooks& hooks, CliVerdict* verdict,
                     int* exit_code);
// The diary's language: its head's, else that of most of its rows, else English.
int chart_diary_language(const DiaryReader& reader, const uint64_t votes[2]);

// Writes text as the whole of out and puts it in place. 0 done; 1 with a
// one-line message on stderr (nothing written).
int chart_write_output(const char* command, CliOutput* out, const std::string& text);

// The instruments seen, distinct and bounded, for a chart's title.
struct ChartTitles {
    std::vector<std::string> names;  // at most CHART_TITLE_NAMES, the first ones
    uint64_t more;                   // distinct ones beyond them
    std::string last;                // the last one seen, to skip repeats fast
    bool have_last;
};
constexpr size_t CHART_TITLE_NAMES = 3;
void chart_titles_see(ChartTitles* t, std::string_view name);
// "A", "A / B", "A / B / C (+2)"; empty when no instrument was seen.
std::string chart_titles_text(const ChartTitles& t);
