// The diary's record rows as CSV lines (RFC 4180: fields with a comma or a
// double quote are quoted, quotes doubled; lines end in CRLF; UTF-8; NUL and
// the other C0 control characters but tab become U+FFFD, so no field holds a
// line break). Shared by `diary csv` and `watch --csv`; the spreadsheet form
// of the same lines is `diary csv --excel`'s only. Pure; any thread (a
// CliCsvCache belongs to one).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// The spreadsheet form, for a locale whose decimal mark is a comma (a
// spreadsheet there splits on ';' and reads "0,12" as a number): ';'
// between fields, a field quoted only when it holds ';' or '"' (quotes
// doubled), a decimal comma in the numeric columns (number, value,
// normalized_value, dose_minutes, stat_error, over_threshold) where the
// field is a decimal number ("nan", "inf" and other texts as they are), the
// time with a blank for the 'T' (2026-12-22 08:11:52, which a spreadsheet
// takes as a date and time), CRLF; a text that a spreadsheet would take
// for a formula (it begins with = + - @ or a tab, blanks before them
// included) gets an apostrophe in front, quoted. The file starts with CLI_CSV_BOM.
constexpr const char* CLI_CSV_BOM = "\xEF\xBB\xBF";
// "number;time;mode;...;instrument\r\n"
const char* cli_csv_excel_header();
// The most bytes the spreadsheet form of a line of line_size bytes takes.
constexpr size_t cli_csv_excel_bound(size_t line_size) { return line_size + 64; }
// Writes the spreadsheet form of line (one whole line as cli_csv_put_line
// writes it, CRLF included) at at; returns its end.
char* cli_csv_excel_put_line(char* at, std::string_view line);
