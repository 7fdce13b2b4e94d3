// Where a diary subcommand's result goes: standard output, or a new or an
// existing regular file; anything else (a device, a FIFO, a folder, a
// symbolic link to one of them or to nothing) is refused with one line before
// anything is written. A file is written as a temporary file beside it,
// created exclusively under a name no file had, and put in its place only
// when the whole result is written and on the disk; on failure only that
// temporary file is removed, so an existing OUT stays as it was. An OUT that
// is a symbolic link to a regular file has that file replaced, the link
// kept. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/diary/diary_input.h"

struct CliOutput {
    std::FILE* file;     // the temporary file, or stdout; null once closed
    std::string path;    // OUT as given, for messages; empty for standard output
    std::string target;  // the file put in place: OUT, or the regular file the link OUT leads to
    std::string temp;    // the temporary file this run created; empty when none (left)
    uint64_t written;    // bytes written so far
    int write_error;     // errno of the first failed write; 0 while none failed
    CliFileId input;     // the input's identity: never written over
    bool is_input;       // cli_output_open refused OUT for being the input (nothing printed)
};

// The permission bits of the file put in place.
enum CliOutputAccess {
    CLI_OUTPUT_ACCESS_OWN,    // an existing OUT's, else those of a new file (the umask's)
    CLI_OUTPUT_ACCESS_INPUT,  // the input's: a copy of a private diary stays private
};

// Sets out up for path (empty: standard output). 0 ready; 1 after a one-line
// message, or with out->is_input set and nothing printed when path is the
// input file itself by any name, for the caller to say so in its own words.
int cli_output_open(const char* command, const std::string& path, const CliInput& in, CliOutputAccess access,
                    CliOutput* out);
// Appends bytes; a failure is kept for cli_output_commit to report.
void cli_output_write(CliOutput* out, const void* data, size_t len);
// Hands the bytes written so far to the system; a failure is kept as a
// write's. 0; 1 when a write has failed.
int cli_output_flush(CliOutput* out);
// Reads back what was written and flushed (repair checks its copy). 0; 1 on failure.
int cli_output_read_at(void* ctx, uint64_t offset, void* buf, size_t len);
// Puts the result in place (a file) or flushes standard output. 0 done; 1
// after a one-line message, the temporary file removed.
int cli_output_commit(const char* command, CliOutput* out);
// Gives the result up: the temporary file is closed and removed, nothing else.
void cli_output_discard(CliOutput* out);

// The temporary file's name less its random part: target's own, in its
// folder, shortened to leave room in a name of 255 bytes, and a dot.
std::string cli_output_temp_stem(const std::string& target);
