// The one verdict every diary subcommand reaches on the diary it has read,
// and how it is told: 0 everything read; 1 refused (no diary, or one the
// program refuses: empty, cut short, no footer, a footer cut or changed,
// text after it), with the one reason in diary check's own words and
// nothing written; 3 written, but parts that could not be read were left
// out, each named on stderr with its byte offset (at most
// CLI_VERDICT_LISTED of them, then "and N more"). Bad usage, 2, is told
// before any diary is read. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "diary/diary_reader.h"

constexpr uint64_t CLI_VERDICT_LISTED = 10;

// What the reader reported as not understood, gathered while it reads:
// the first ones kept for stderr, all of them counted.
struct CliVerdict {
    uint64_t malformed;                                       // pieces reported
    std::vector<std::pair<uint64_t, const char*>> listed;     // the first CLI_VERDICT_LISTED
};

// The reason a file is refused, as check words it.
struct CliRefusal {
    bool refused;
    bool no_diary;     // not a diary at all (told as such)
    bool mendable;     // diary repair writes a copy the program accepts
    uint64_t offset;   // where, for "byte N: "
    std::string text;  // check's finding
};

void cli_verdict_init(CliVerdict* v);
// For a DiaryReaderHooks::on_malformed that forwards here.
void cli_verdict_malformed(CliVerdict* v, uint64_t offset, const char* why);

// Check's finding on the footer of a file read to its end: missing, cut
// short or changed, text after it. False (nothing set) when the footer is
// the file's end, as written.
bool cli_verdict_footer_finding(const DiaryReader& r, uint64_t* offset, std::string* text);
// Check's words for an empty file.
const char* cli_verdict_empty_text();

// Whether the diary subcommands refuse the file just read, and why.
CliRefusal cli_verdict_refusal(const DiaryReader& r, const CliVerdict& v);
// How a refused file is told: one line on stderr, "dosilink-cli diary
// COMMAND: PATH: byte N: reason; nothing written", and how to mend it when
// repair can.
void cli_verdict_tell_refusal(const char* command, const std::string& path, const CliRefusal& why);
// For a file that was not refused and whose result is in place: the parts
// left out on stderr, and a line counting them. CLI_EXIT_PARTIAL when there
// were any, else CLI_EXIT_OK (and nothing printed).
int cli_verdict_tell_left_out(const char* command, const std::string& path, const CliVerdict& v);
