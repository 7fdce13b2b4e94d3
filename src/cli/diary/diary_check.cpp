// `dosilink-cli diary check DIARY`: whether the program accepts the file
// (the same scan it runs when a diary is chosen) and every fault found on the
// way, one line each with its byte offset: rows not as the writer makes them,
// numbering that skips or repeats, dates that go back, a missing or broken
// footer, text after it. Exit 0 for a sound diary; 1 for a file the diary
// subcommands refuse (or the program does); 3 for one they read, with
// findings. Main thread only.
#include <array>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/cli_usage.h"
#include "cli/diary/diary_input.h"
#include "cli/diary/diary_verdict.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"

namespace {

struct CheckRun {
    uint64_t findings;
    CliVerdict verdict;
    bool have_previous;
    bool previous_number_ok;
    long long previous_number;
    std::array<int, 6> previous_time;  // year, month, day, hour, minute, second
};

std::string time_text(const std::array<int, 6>& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
    return text;
}

void finding(CheckRun* run, uint64_t offset, const std::string& text) {
    ++run->findings;
    std::printf("byte %llu: %s\n", static_cast<unsigned long long>(offset), text.c_str());
}

void on_malformed(void* ctx, uint64_t offset, const char* why) {
    CheckRun* run = static_cast<CheckRun*>(ctx);
    cli_verdict_malformed(&run->verdict, offset, why);
    finding(run, offset, why);
}

bool read_number(std::string_view s, long long* out) {
    if (s.empty() || s.size() > 18) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) v = v * 10 + (s[i] - '0');
    *out = s[0] == '-' ? -v : v;
    return true;
}

void on_record(void* ctx, const DiaryRecord& r) {
    CheckRun* run = static_cast<CheckRun*>(ctx);
    long long number = 0;
    bool number_ok = read_number(r.number, &number);
    std::array<int, 6> time = {r.year, r.month, r.day, r.hour, r.minute, r.second};
    if (!run->have_previous) {
        if (number_ok && number != 1)
            finding(run, r.offset, "numbering starts at " + std::string(r.number) + ", not 1");
    } else {
        if (number_ok && run->previous_number_ok && number != run->previous_number + 1) {
            std::string previous = std::to_string(run->previous_number);
            if (number == run->previous_number)
                finding(run, r.offset, "record number " + std::string(r.number) + " repeats");
            else if (number > run->previous_number)
                finding(run, r.offset, "numbering skips from " + previous + " to " + std::string(r.number));
            else
                finding(run, r.offset, "numbering goes back from " + previous + " to " + std::string(r.number));
        }
        if (time < run->previous_time)
            finding(run, r.offset, "date goes back from " + time_text(run->previous_time) + " to " + time_text(time));
    }
    run->have_previous = true;
    run->previous_number_ok = number_ok;
    run->previous_number = number;
    run->previous_time = time;
}

int run_check(const std::string& diary) {
    CliInput in;
    if (cli_input_open("check", diary, &in) != 0) return CLI_EXIT_FAILURE;
    DiaryScanResult scan;
    if (diary_scan(cli_input_read_at, &in, in.size, &scan) != 0) {
        std::fprintf(stderr, "dosilink-cli diary check: %s: cannot be read\n", diary.c_str());
        cli_input_close(&in);
        return CLI_EXIT_FAILURE;
    }
    CheckRun run{};
    cli_verdict_init(&run.verdict);
    if (scan.verdict == DIARY_SCAN_EMPTY) {
        cli_input_close(&in);
        finding(&run, 0, cli_verdict_empty_text());
        std::printf("not sound: 1 finding; the program accepts the file as a new, empty diary\n");
        return CLI_EXIT_FAILURE;
    }
    DiaryReader reader;
    int rc = cli_input_stream("check", &in, &reader, DiaryReaderHooks{&run, on_record, nullptr, on_malformed, nullptr});
    cli_input_close(&in);
    if (rc != 0) return CLI_EXIT_FAILURE;
    uint64_t offset = 0;
    std::string text;
    if (!reader.gave_up && cli_verdict_footer_finding(reader, &offset, &text)) finding(&run, offset, text);
    bool accepted = scan.verdict == DIARY_SCAN_DIARY;
    if (!accepted && run.findings == 0) finding(&run, 0, "the program does not accept the file as a diary");
    if (run.findings == 0) {
        std::printf("sound: %s; the program accepts the file\n", cli_count_text(reader.record_count, "record").c_str());
        return CLI_EXIT_OK;
    }
    std::printf("not sound: %s; the program %s the file\n", cli_count_text(run.findings, "finding").c_str(),
                accepted ? "accepts" : "refuses");
    // The exit code is the verdict csv, plot and report reach on the file.
    if (!accepted || cli_verdict_refusal(reader, run.verdict).refused) return CLI_EXIT_FAILURE;
    return CLI_EXIT_PARTIAL;
}

}  // namespace

void cli_add_diary_check(CLI::App& diary, int* exit_code) {
    CLI::App* cmd = diary.add_subcommand(
        "check", "whether the program accepts the diary, and every fault found in it with its byte offset");
    static std::string diary_path;
    cmd->add_option("DIARY", diary_path, "the diary (.html)")->required();
    cmd->callback([exit_code] { *exit_code = run_check(diary_path); });
}
