// The diary's record rows as CSV lines (RFC 4180: fields with a comma or a
// double quote are quoted, quotes doubled; lines end in CRLF; UTF-8; NUL and
// the other C0 control characters but tab become U+FFFD, so no field holds a
// line break). Shared by `diary csv` and `watch --csv`. Pure; any thread (a
// CliCsvCache belongs to one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "diary/diary_reader.h"

// "number,time,mode,value,unit,normalized_value,normalized_unit,dose_minutes,stat_error,over_threshold,instrument\r\n"
const char* cli_csv_header();
// One record's line, ending in "\r\n". time is ISO 8601 without a zone
// (2026-12-22T08:11:52); mode is the English name whatever the row's language
// (empty for none); normalized_value is empty when the row has none, else the
// shortest of 15 significant digits that reads back (1230000, 2.4).
std::string cli_csv_line(const DiaryRecord& r);
// Appends the line to out.
void cli_csv_append_line(std::string& out, const DiaryRecord& r);

// A normalized value's text, kept by the value's bits.
struct CliCsvNumber {
    uint64_t bits;
    uint8_t size;                   // 0: an empty slot
    char text[23];
};
constexpr size_t CLI_CSV_NUMBERS = 1024;

// For writing many lines into a buffer of one's own: the instrument's field
// is made once for all the rows it stands in, and the text of each
// normalized value once for all the rows that repeat it.
struct CliCsvCache {
    std::string instrument;         // the record text the field was made from
    std::string field;              // that text as a CSV field
    bool valid = false;             // false until the first line
    uint64_t lines = 0;             // lines written through it
    std::unique_ptr<CliCsvNumber[]> numbers;  // CLI_CSV_NUMBERS, made at the second line (a single line needs none)
};
// The most bytes the record's line can take (brings the cache up to date).
size_t cli_csv_line_bound(const DiaryRecord& r, CliCsvCache* cache);
// Writes the line at at (room for cli_csv_line_bound bytes, called just
// before with the same cache); returns its end.
char* cli_csv_put_line(char* at, const DiaryRecord& r, CliCsvCache* cache);
