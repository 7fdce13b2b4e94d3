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
};

// Opens path for reading. 0 on success; 1 after printing
// "dosilink-cli diary COMMAND: PATH: reason" on stderr.
int cli_input_open(const char* command, const std::string& path, CliInput* in);
// Closes the file; size, path, id and mode stay.
void cli_input_close(CliInput* in);
// A DiaryReadAt over an open CliInput (ctx is the CliInput).
int cli_input_read_at(void* ctx, uint64_t offset, void* buf, size_t len);
// Feeds the whole file, from its start, through a fresh reader (progress bar
// on a terminal). 0 read to the end or the reader gave up; 1 after printing
// the read error.
int cli_input_stream(const char* command, CliInput* in, DiaryReader* r, const DiaryReaderHooks& hooks);
// Whether the file ends with the diary's footer (false also when it cannot be read).
bool cli_input_ends_with_footer(CliInput* in);
// Whether the file's first "</table>" is the footer at its very end, found
// by a plain search through it (false also when it cannot be read): what
// decides, with the footer at the end, whether the program accepts it.
// Read in blocks of CLI_INPUT_SEARCH_BLOCK bytes, overlapping by 7, through
// read over ctx (cli_input_read_at over a CliInput, or any other DiaryReadAt).
bool cli_table_ends_at_footer(DiaryReadAt read, void* ctx, uint64_t size);
constexpr size_t CLI_INPUT_SEARCH_BLOCK = 1u << 20;
// What a file of that kind is called in messages: "a folder", "a device"...
const char* cli_file_kind_text(CliFileKind kind);
