// What plot and report share: reading a diary through the streaming reader
// with the progress bar, telling a file that is no diary, and writing the
// result (to a regular file only, never over the diary it came from). The
// records they keep are chosen by record_filter.h. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "cli/diary/diary_output.h"
#include "cli/diary/diary_verdict.h"
#include "diary/diary_reader.h"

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
