// How every diary subcommand opens the diary it is given, with one set of
// messages (a file that is missing, a folder, a FIFO or a device, one that
// cannot be opened): only a regular file is read, and nothing else is waited
// on. Then positioned reads for diary_scan, and streaming the file through
// the reader with the progress bar. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cli_file.h"
#include "diary/diary_reader.h"
#include "diary/diary_scan.h"

struct CliInput {
    std::FILE* file;   // null once closed
    uint64_t size;     // as found when opened
    std::string path;  // as given
    CliFileId id;      // which file it is, to tell an output that is the input by any name
    unsigned mode;     // its permission bits (0 on Windows)
    // cli_input_ends_with_footer found the footer at the end: the stream and
    // the table search take it as read then, so that a row appended
    // meanwhile in its place (watch) is not half seen.
    bool footer_read = false;
};

// Opens path for reading and looks for the footer at its end (footer_read).
// 0 on success; 1 after printing "dosilink-cli diary COMMAND: PATH: reason"
// on stderr.
int cli_input_open(const char* command, const std::string& path, CliInput* in);
// Closes the file; size, path, id and mode stay.
void cli_input_close(CliInput* in);
// A DiaryReadAt over an open CliInput (ctx is the CliInput).
int cli_input_read_at(void* ctx, uint64_t offset, void* buf, size_t len);
// Feeds the whole file, from its start, through a fresh reader (progress bar
// on a terminal): the file as it was at open, its size bytes and the footer
// as found then (footer_read), whatever a program appends meanwhile.
// 0 read to the end or the reader gave up; 1 after printing the read error.
int cli_input_stream(const char* command, CliInput* in, DiaryReader* r, const DiaryReaderHooks& hooks);
// Whether the file ends with the diary's footer (false also when it cannot
// be read); sets footer_read.
bool cli_input_ends_with_footer(CliInput* in);
// Whether a program wrote the open file while it was read, so that what was
// read may not be the file at any one moment. refused: the read was refused,
// and any other size now, or the footer gone from its place, tells it (an
// append under way when the file was opened). Else only a file now shorter
// (written anew): an append only adds where the footer was, taken as read at
// open. False when it cannot be told.
bool cli_input_changed(CliInput* in, bool refused);
// Whether the file's first "</table>" is the footer at its very end, found
// by a plain search through it (false also when it cannot be read): what
// decides, with the footer at the end, whether the program accepts it.
// footer_read: the footer was found at the end already, and only what
// comes before it is searched.
// Read in blocks of CLI_INPUT_SEARCH_BLOCK bytes, overlapping by 7, through
// read over ctx (cli_input_read_at over a CliInput, or any other DiaryReadAt).
bool cli_table_ends_at_footer(DiaryReadAt read, void* ctx, uint64_t size, bool footer_read);
constexpr size_t CLI_INPUT_SEARCH_BLOCK = 1u << 20;
// What a file of that kind is called in messages: "a folder", "a device"...
const char* cli_file_kind_text(CliFileKind kind);
