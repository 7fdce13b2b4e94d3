// `dosilink-cli diary repair DIARY -o FIXED`: a copy the program accepts,
// keeping every whole row: a row cut short is dropped, a missing or broken
// footer is written anew, text after the footer is left out; each change is
// reported with its byte offset. The input is only read. The copy is checked
// with the program's own scan, and for holding every record row read, before
// it is kept; it keeps the input's permission bits. Main thread only.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/cli_usage.h"
#include "cli/diary/diary_input.h"
#include "cli/diary/diary_output.h"
#include "cli/diary/diary_verdict.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"

namespace {

struct RepairRun {
    CliOutput* out;
    std::string buffer;
    uint64_t changes;
    bool after_reported;
    CliVerdict verdict;
};

void on_malformed(void* ctx, uint64_t offset, const char* why) {
    cli_verdict_malformed(&static_cast<RepairRun*>(ctx)->verdict, offset, why);
}

void flush(RepairRun* run) {
    cli_output_write(run->out, run->buffer.data(), run->buffer.size());
    run->buffer.clear();
}

void change(RepairRun* run, uint64_t offset, const std::string& text) {
    ++run->changes;
    std::printf("byte %llu: %s\n", static_cast<unsigned long long>(offset), text.c_str());
}

void on_piece(void* ctx, DiaryPiece kind, uint64_t offset, std::string_view bytes) {
    RepairRun* run = static_cast<RepairRun*>(ctx);
    switch (kind) {
    case DIARY_PIECE_CUT_ROW:
        change(run, offset, "dropped a row cut short (" + cli_count_text(bytes.size(), "byte") + ")");
        return;
    case DIARY_PIECE_OVERLONG_ROW:
        change(run, offset, "dropped a row longer than 64 KiB");
        return;
    case DIARY_PIECE_FOOTER:
        return;  // written anew at the end
    case DIARY_PIECE_AFTER_FOOTER:
        if (!run->after_reported) change(run, offset, "left out the text after the footer");
        run->after_reported = true;
        return;
    default:
        run->buffer.append(bytes);
        if (run->buffer.size() >= (1u << 20)) flush(run);
    }
}

// The record rows of the copy being written, read back from it.
uint64_t copy_records(CliOutput* out) {
    DiaryReader reader;
    diary_reader_init(&reader, DiaryReaderHooks{});
    if (cli_output_flush(out) != 0) return 0;
    std::rewind(out->file);
    if (diary_read_stream(out->file, out->written, &reader, nullptr, nullptr) != 0) return 0;
    return reader.record_count;
}

int run_repair(const std::string& diary, const std::string& out_path) {
    CliInput in;
    if (cli_input_open("repair", diary, &in) != 0) return CLI_EXIT_FAILURE;
    CliOutput out;
    if (cli_output_open("repair", out_path, in, CLI_OUTPUT_ACCESS_INPUT, &out) != 0) {
        cli_input_close(&in);
        if (!out.is_input) return CLI_EXIT_FAILURE;
        std::fprintf(stderr, "dosilink-cli diary repair: %s is the diary itself: repair never changes its input\n",
                     out_path.c_str());
        return CLI_EXIT_USAGE;
    }
    CliRefusal refusal{};
    DiaryReader reader;
    RepairRun run{&out, {}, 0, false, CliVerdict{}};
    cli_verdict_init(&run.verdict);
    if (in.size == 0) {
        refusal = CliRefusal{true, false, false, 0, cli_verdict_empty_text()};
    } else {
        // A first pass without writing: only a file with a diary's head is mended.
        char head[512];
        size_t n = std::fread(head, 1, sizeof head, in.file);
        diary_reader_init(&reader, DiaryReaderHooks{&run, nullptr, nullptr, on_malformed, nullptr});
        diary_reader_feed(&reader, head, n);
        if (n == in.size) diary_reader_finish(&reader);
        // The writer's head is under 200 bytes: what is still head after 512 is none.
        if (!reader.head_is_diary)
            refusal = CliRefusal{true, true, false, 0,
                                 !run.verdict.listed.empty() ? run.verdict.listed.front().second : "the head is not a diary's head"};
    }
    if (refusal.refused) {
        cli_output_discard(&out);
        cli_input_close(&in);
        cli_verdict_tell_refusal("repair", diary, refusal);
        return CLI_EXIT_FAILURE;
    }
    cli_verdict_init(&run.verdict);  // the whole file is read again from its start
    int rc = cli_input_stream("repair", &in, &reader, DiaryReaderHooks{&run, nullptr, nullptr, on_malformed, on_piece});
    cli_input_close(&in);
    if (rc == 0 && !reader.gave_up) {
        if (reader.footer_offset == DIARY_NO_OFFSET) change(&run, reader.size, "added the missing footer");
        else if (!reader.footer_whole) change(&run, reader.footer_offset, "wrote the footer anew (it was cut short or changed)");
        run.buffer += diary_footer();
    }
    flush(&run);
    std::string failure;
    if (rc != 0) {
        cli_output_discard(&out);
        return CLI_EXIT_FAILURE;  // the read error is told
    }
    if (reader.gave_up) {
        cli_output_discard(&out);
        cli_verdict_tell_refusal("repair", diary, cli_verdict_refusal(reader, run.verdict));
        return CLI_EXIT_FAILURE;
    }
    if (reader.size != in.size)
        failure = "the file changed while it was read (" + std::to_string(reader.size) + " of " +
                  cli_count_text(in.size, "byte") + " read)";
    if (failure.empty() && cli_output_flush(&out) == 0) {
        // The copy must be what the program accepts and hold every record
        // row that was read, or it is not kept.
        DiaryScanResult scan{};
        uint64_t kept = 0;
        if (diary_scan(cli_output_read_at, &out, out.written, &scan) != 0 || scan.verdict != DIARY_SCAN_DIARY)
            failure = "the repaired copy is still no diary the program accepts";
        else if ((kept = copy_records(&out)) < reader.record_count)
            failure = "the repaired copy holds " + std::to_string(kept) + " of the " +
                      cli_count_text(reader.record_count, "record row") + " read";
    }
    if (!failure.empty()) {
        cli_output_discard(&out);
        std::fprintf(stderr, "dosilink-cli diary repair: %s: %s; nothing kept\n", diary.c_str(), failure.c_str());
        return CLI_EXIT_FAILURE;
    }
    if (cli_output_commit("repair", &out) != 0) return CLI_EXIT_FAILURE;
    if (run.changes == 0) std::printf("nothing to repair: %s is an unchanged copy\n", out_path.c_str());
    else std::printf("wrote %s: %s, %s\n", out_path.c_str(), cli_count_text(reader.record_count, "record").c_str(),
                     cli_count_text(run.changes, "change").c_str());
    return CLI_EXIT_OK;
}

}  // namespace

void cli_add_diary_repair(CLI::App& diary, int* exit_code) {
    CLI::App* cmd = diary.add_subcommand(
        "repair", "write a copy the program accepts: drops a row cut short, mends the footer, leaves out what follows it");
    static std::string diary_path, out_path;
    cmd->add_option("DIARY", diary_path, "the diary (.html); only read")->required();
    cmd->add_option("-o,--output", out_path, "the repaired copy to write")->required();
    cmd->callback([exit_code] { *exit_code = run_repair(diary_path, out_path); });
}
