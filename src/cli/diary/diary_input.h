// What csv, check and repair share: opening the diary they are given (a
// clear one-line message for a file that is missing, no file, unreadable),
// positioned reads for diary_scan, streaming it through the reader with the
// progress bar, and telling whether an output path is the input itself.
// Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "diary/diary_reader.h"

struct CliInput {
    std::FILE* file;
    uint64_t size;
    std::string path;
};

// Opens path for reading. 0 on success; 1 after printing
// "dosilink-cli diary COMMAND: PATH: reason" on stderr.
int cli_input_open(const char* command, const std::string& path, CliInput* in);
void cli_input_close(CliInput* in);
// A DiaryReadAt over an open CliInput (ctx is the CliInput).
int cli_input_read_at(void* ctx, uint64_t offset, void* buf, size_t len);
// Feeds the whole file, from its start, through a fresh reader (progress bar
// on a terminal). 0 read to the end or the reader gave up; 1 after printing
// the read error.
int cli_input_stream(const char* command, CliInput* in, DiaryReader* r, const DiaryReaderHooks& hooks);
// Whether the file ends with the diary's footer (false also when it cannot be read).
bool cli_input_ends_with_footer(CliInput* in);
// Whether out names the same file as in (an existing file reached by either path).
bool cli_same_file(const std::string& a, const std::string& b);
