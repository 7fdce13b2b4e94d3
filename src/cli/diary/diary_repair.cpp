// `dosilink-cli diary repair DIARY -o FIXED`: a copy the program accepts,
// keeping every whole row: a row cut short is dropped, a missing or broken
// footer is written anew, text after the footer is left out; each change is
// reported with its byte offset. The input is only read. The copy is checked
// with the program's own scan before it is kept. Main thread only.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/diary/diary_input.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"

namespace {

struct RepairRun {
    std::FILE* out;
    std::string buffer;
    bool write_failed;
    uint64_t changes;
    bool after_reported;
};

void flush(RepairRun* run) {
    if (!run->buffer.empty() && !run->write_failed &&
        std::fwrite(run->buffer.data(), 1, run->buffer.size(), run->out) != run->buffer.size())
        run->write_failed = true;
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
        change(run, offset, "dropped a row cut short (" + std::to_string(bytes.size()) + " bytes)");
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

int refuse(const std::string& diary, const char* why) {
    std::fprintf(stderr, "dosilink-cli diary repair: %s: %s; nothing written\n", diary.c_str(), why);
    return CLI_EXIT_FAILURE;
}

int run_repair(const std::string& diary, const std::string& out_path) {
    if (cli_same_file(diary, out_path)) {
        std::fprintf(stderr, "dosilink-cli diary repair: %s is the diary itself: repair never changes its input\n",
                     out_path.c_str());
        return CLI_EXIT_USAGE;
    }
    CliInput in;
    if (cli_input_open("repair", diary, &in) != 0) return CLI_EXIT_FAILURE;
    if (in.size == 0) {
        cli_input_close(&in);
        return refuse(diary, "the file is empty: no diary to repair");
    }
    // A first pass without writing: only a file with a diary's head is mended.
    DiaryReader reader;
    DiaryReaderHooks none{};
    char head[512];
    size_t n = std::fread(head, 1, sizeof head, in.file);
    diary_reader_init(&reader, none);
    diary_reader_feed(&reader, head, n);
    if (n == in.size) diary_reader_finish(&reader);
    // The writer's head is under 200 bytes: what is still head after 512 is none.
    if (!reader.head_is_diary) {
        cli_input_close(&in);
        return refuse(diary, "not a diary: it does not begin with a diary's head");
    }
    std::string part = out_path + ".part";
    RepairRun run{nullptr, {}, false, 0, false};
    run.out = std::fopen(part.c_str(), "wb");
    if (run.out == nullptr) {
        std::fprintf(stderr, "dosilink-cli diary repair: cannot write %s: %s\n", part.c_str(), std::strerror(errno));
        cli_input_close(&in);
        return CLI_EXIT_FAILURE;
    }
    int rc = cli_input_stream("repair", &in, &reader, DiaryReaderHooks{&run, nullptr, nullptr, nullptr, on_piece});
    cli_input_close(&in);
    if (rc == 0 && !reader.gave_up) {
        if (reader.footer_offset == DIARY_NO_OFFSET) change(&run, reader.size, "added the missing footer");
        else if (!reader.footer_whole) change(&run, reader.footer_offset, "wrote the footer anew (it was cut short or changed)");
        run.buffer += diary_footer();
    }
    flush(&run);
    bool closed = std::fclose(run.out) == 0;
    const char* failure = nullptr;
    if (rc != 0) failure = "";
    else if (reader.gave_up) failure = "not a diary: no rows where they belong";
    else if (run.write_failed || !closed) failure = "writing the repaired copy failed";
    if (failure == nullptr) {
        // The copy must be what the program accepts, or it is not kept.
        CliInput check;
        DiaryScanResult scan{};
        if (cli_input_open("repair", part, &check) != 0 ||
            diary_scan(cli_input_read_at, &check, check.size, &scan) != 0 || scan.verdict != DIARY_SCAN_DIARY)
            failure = "the repaired copy is still no diary the program accepts";
        cli_input_close(&check);
    }
    if (failure == nullptr) {
        // Windows' rename does not replace an existing file.
        if (std::rename(part.c_str(), out_path.c_str()) != 0 &&
            (std::remove(out_path.c_str()) != 0 || std::rename(part.c_str(), out_path.c_str()) != 0))
            failure = "cannot put the repaired copy in place";
    }
    if (failure != nullptr) {
        std::remove(part.c_str());
        if (failure[0] != '\0') std::fprintf(stderr, "dosilink-cli diary repair: %s: %s\n", diary.c_str(), failure);
        return CLI_EXIT_FAILURE;
    }
    if (run.changes == 0) std::printf("nothing to repair: %s is an unchanged copy\n", out_path.c_str());
    else std::printf("wrote %s: %llu records, %llu change%s\n", out_path.c_str(),
                     static_cast<unsigned long long>(reader.record_count), static_cast<unsigned long long>(run.changes),
                     run.changes == 1 ? "" : "s");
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
