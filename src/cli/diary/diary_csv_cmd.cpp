// `dosilink-cli diary csv DIARY [-o OUT]`: every record row as one CSV line,
// in file order, streamed (the output is written in blocks as rows come).
// Main thread only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/diary_csv.h"
#include "cli/diary/diary_input.h"
#include "cli/diary/diary_output.h"
#include "diary/diary_format.h"

namespace {

// Output goes out in blocks of about this size.
constexpr size_t OUT_BLOCK = 1u << 20;

struct CsvRun {
    CliOutput* out;
    std::vector<char> buffer;       // OUT_BLOCK and room for the longest line; grows for a longer one
    size_t used;
    CliCsvCache cache;
    const std::string* path;
};

void flush(CsvRun* run) {
    cli_output_write(run->out, run->buffer.data(), run->used);
    run->used = 0;
}

void on_record(void* ctx, const DiaryRecord& r) {
    CsvRun* run = static_cast<CsvRun*>(ctx);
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
    CsvRun* run = static_cast<CsvRun*>(ctx);
    std::fprintf(stderr, "dosilink-cli diary csv: %s: byte %llu: %s (left out)\n", run->path->c_str(),
                 static_cast<unsigned long long>(offset), why);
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
    const char* refusal = nullptr;
    if (in.size == 0) refusal = "the file is empty: no diary";
    else if (!cli_input_ends_with_footer(&in))
        refusal = "not a diary: it does not end with the diary's footer (diary check tells more, diary repair mends it)";
    if (refusal != nullptr) {
        std::fprintf(stderr, "dosilink-cli diary csv: %s: %s\n", diary.c_str(), refusal);
        cli_output_discard(&out);
        cli_input_close(&in);
        return CLI_EXIT_FAILURE;
    }
    CsvRun run{&out, std::vector<char>(OUT_BLOCK + 64 * 1024), 0, CliCsvCache{}, &diary};
    std::string_view header = cli_csv_header();
    std::memcpy(run.buffer.data(), header.data(), header.size());
    run.used = header.size();
    DiaryReader reader;
    int rc = cli_input_stream("csv", &in, &reader, DiaryReaderHooks{&run, on_record, nullptr, on_malformed, nullptr});
    cli_input_close(&in);
    flush(&run);
    if (rc != 0) {
        cli_output_discard(&out);
        return CLI_EXIT_FAILURE;
    }
    // What was read is kept even when parts were left out: the messages
    // below say what is missing from it.
    if (cli_output_commit("csv", &out) != 0) return CLI_EXIT_FAILURE;
    if (reader.gave_up || reader.footer_offset != reader.size - DIARY_FOOTER_SIZE) {
        std::fprintf(stderr, "dosilink-cli diary csv: %s: not a diary: %s\n", diary.c_str(),
                     reader.gave_up ? "no diary rows where they belong" : "its table ends before the footer");
        return CLI_EXIT_FAILURE;
    }
    if (reader.malformed_count > 0) {
        std::fprintf(stderr, "dosilink-cli diary csv: %s: %llu part%s not understood left out (diary check lists them)\n",
                     diary.c_str(), static_cast<unsigned long long>(reader.malformed_count),
                     reader.malformed_count == 1 ? "" : "s");
        return CLI_EXIT_FAILURE;
    }
    return CLI_EXIT_OK;
}

}  // namespace

void cli_add_diary_csv(CLI::App& diary, int* exit_code) {
    CLI::App* cmd = diary.add_subcommand("csv", "every record row as a CSV line (RFC 4180, UTF-8)");
    static std::string diary_path, out_path;
    cmd->add_option("DIARY", diary_path, "the diary (.html)")->required();
    cmd->add_option("-o,--output", out_path, "the CSV file to write (default: standard output)");
    cmd->callback([exit_code] { *exit_code = run_csv(diary_path, out_path); });
}
