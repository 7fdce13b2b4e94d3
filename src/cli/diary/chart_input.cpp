// Reading a diary for plot and report, and writing their result. Main thread
// only.
#include "cli/diary/chart_input.h"

#include <cstdio>

#include "cli/cli.h"

// On 0 the output is open and the caller must write or discard it; on 1 the message has been
// printed, *exit_code is set and there is nothing left to close.
int chart_read_diary(const char* command, const std::string& path, const std::string& out_path,
                     CliOutput* out, DiaryReader* reader, const DiaryReaderHooks& hooks, CliVerdict* verdict,
                     int* exit_code) {
    *exit_code = CLI_EXIT_FAILURE;
    cli_verdict_init(verdict);
    CliInput in;
    if (cli_input_open(command, path, &in) != 0) return 1;
    // The output is looked at before the diary is read: a bad -o is told at
    // once, not after a long read.
    if (cli_output_open(command, out_path, in, CLI_OUTPUT_ACCESS_OWN, out) != 0) {
        cli_input_close(&in);
        // Naming the diary as its own output is a usage error, so the exit code changes from 1 to
        // 2.
        if (out->is_input) {
            std::fprintf(stderr, "dosilink-cli diary %s: %s is the diary itself; not overwritten\n", command,
                         out_path.c_str());
            *exit_code = CLI_EXIT_USAGE;
        }
        return 1;
    }
    int rc = cli_input_stream(command, &in, reader, hooks);
    cli_input_close(&in);
    if (rc != 0) {
        // The output is dropped on this path and on a refusal, so neither gets as far as a commit.
        cli_output_discard(out);
        return 1;  // the read error is told
    }
    // Asked only after the whole stream, since it judges by what the reader and the verdict have
    // gathered.
    CliRefusal why = cli_verdict_refusal(*reader, *verdict);
    if (why.refused) {
        cli_output_discard(out);
        cli_verdict_tell_refusal(command, path, why);
        return 1;
    }
    *exit_code = CLI_EXIT_OK;
    return 0;
}

// The reader's own finding wins when it is 0 or 1. Otherwise the votes decide, and a tie, even
// with no votes, gives 1.
int chart_diary_language(const DiaryReader& reader, const uint64_t votes[2]) {
    if (reader.language == 0 || reader.language == 1) return reader.language;
    return votes[0] > votes[1] ? 0 : 1;
}

int chart_write_output(const char* command, CliOutput* out, const std::string& text) {
    cli_output_write(out, text.data(), text.size());
    return cli_output_commit(command, out);
}
