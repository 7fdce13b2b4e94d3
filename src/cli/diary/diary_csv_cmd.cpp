// `dosilink-cli diary csv DIARY [-o OUT]`: every record row as one CSV line,
// in file order, streamed (the output is written in blocks as rows come).
// Main thread only.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/diary_csv.h"
#include "cli/diary/diary_input.h"
#include "cli/diary/diary_output.h"
#include "cli/diary/diary_verdict.h"
#include "diary/diary_format.h"

namespace {

// Output goes out in blocks of about this size.
constexpr size_t OUT_BLOCK = 1u << 20;

struct CsvRun {
    CliOutput* out;
    std::vector<char> buffer;       // OUT_BLOCK and room for the longest line; grows for a longer one
    size_t used;
    CliCsvCache cache;
    bool hold;                      // nothing is written: the file is refused
    CliVerdict verdict;
};

void flush(CsvRun* run) {
    cli_output_write(run->out, run->buffer.data(), run->used);
    run->used = 0;
}

void on_record(void* ctx, const DiaryRecord& r) {
    CsvRun* run = static_cast<CsvRun*>(ctx);
    if (run->hold) return;
    size_t bound = cli_csv_line_bound(r, &run->cache);
    if (run->buffer.size() - run->used < bound) {
        flush(run);
        if (run->buffer.size() < bound) run->buffer.resize(bound);
    }
    run->used = static_cast<size_t>(cli_csv_put_line(run->buffer.data() + run->used, r, &run->cache) -
                                    run->buffer.data());
    if (run->used >= OUT_BLOCK) flush(run);
}

void on_malformed(void* ctx, uint64_t offset, const char* why) {
    cli_verdict_malformed(&static_cast<CsvRun*>(ctx)->verdict, offset, why);
}

int run_csv(const std::string& diary, const std::string& out_path) {
    CliInput in;
    if (cli_input_open("csv", diary, &in) != 0) return CLI_EXIT_FAILURE;
    CliOutput out;
    if (cli_output_open("csv", out_path, in, CLI_OUTPUT_ACCESS_OWN, &out) != 0) {
        cli_input_close(&in);
        if (!out.is_input) return CLI_EXIT_FAILURE;
        std::fprintf(stderr, "dosilink-cli diary csv: %s is the diary itself; not overwritten\n", out_path.c_str());
        return CLI_EXIT_USAGE;
    }
    // A file the program refuses is read only for the reason, nothing
    // converted. Standard output cannot be taken back, so there the whole
    // rule is applied before a byte goes out; a file is written aside and
    // put in place only when the read found nothing to refuse.
    bool hold = in.size == 0 || !cli_input_ends_with_footer(&in) ||
                (out_path.empty() && !cli_input_table_ends_at_footer(&in));
    auto run = std::make_unique<CsvRun>(CsvRun{&out, std::vector<char>(OUT_BLOCK + 64 * 1024), 0, CliCsvCache{},
                                               hold, CliVerdict{}});
    cli_verdict_init(&run->verdict);
    std::string_view header = cli_csv_header();
    std::memcpy(run->buffer.data(), header.data(), header.size());
    run->used = hold ? 0 : header.size();
    DiaryReader reader;
    int rc = cli_input_stream("csv", &in, &reader, DiaryReaderHooks{run.get(), on_record, nullptr, on_malformed, nullptr});
    cli_input_close(&in);
    if (rc != 0) {
        cli_output_discard(&out);
        return CLI_EXIT_FAILURE;  // the read error is told
    }
    CliRefusal why = cli_verdict_refusal(reader, run->verdict);
    if (!why.refused && hold) why = CliRefusal{true, false, true, 0, "the program does not accept the file as a diary"};
    if (why.refused) {
        cli_output_discard(&out);
        cli_verdict_tell_refusal("csv", diary, why);
        return CLI_EXIT_FAILURE;
    }
    flush(run.get());
    if (cli_output_commit("csv", &out) != 0) return CLI_EXIT_FAILURE;
    return cli_verdict_tell_left_out("csv", diary, run->verdict);
}

}  // namespace

void cli_add_diary_csv(CLI::App& diary, int* exit_code) {
    CLI::App* cmd = diary.add_subcommand("csv", "every record row as a CSV line (RFC 4180, UTF-8)");
    static std::string diary_path, out_path;
    cmd->add_option("DIARY", diary_path, "the diary (.html)")->required();
    cmd->add_option("-o,--output", out_path, "the CSV file to write (default: standard output)");
    cmd->callback([exit_code] { *exit_code = run_csv(diary_path, out_path); });
}
