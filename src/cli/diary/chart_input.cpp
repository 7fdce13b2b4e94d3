// Reading a diary for plot and report, and writing their result. Main thread
// only.
#include "cli/diary/chart_input.h"

#include <cstdio>

#include "cli/cli.h"
#include "chart/civil_time.h"

bool chart_record_time(const DiaryRecord& r, int64_t* t) {
    if (r.month < 1 || r.month > 12 || r.day < 1 || r.hour < 0 || r.hour > 23 || r.minute < 0 ||
        r.minute > 59 || r.second < 0 || r.second > 59 || r.year < 0)
        return false;
    if (r.day > civil_days_in_month(r.year, r.month)) return false;
    *t = civil_seconds(CivilTime{r.year, r.month, r.day, r.hour, r.minute, r.second});
    return true;
}

int chart_parse_mode(const std::string& text, int* mode) {
    static const char* const names[5][3] = {
        {"scan", "поиск", "Поиск"}, {"gamma", "гамма", "Гамма"}, {"dose", "доза", "Доза"},
        {"alpha", "альфа", "Альфа"}, {"beta", "бета", "Бета"}};
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int m = 0; m < 5; ++m) {
        if (lower == names[m][0] || text == names[m][1] || text == names[m][2] ||
            (text.size() == 1 && text[0] == '0' + m)) {
            *mode = m;
            return 0;
        }
    }
    return 1;
}

CLI::Validator chart_mode_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int mode;
            if (chart_parse_mode(text, &mode) == 0) return "";
            return "'" + text + "' is not a mode (Scan, Gamma, Dose, Alpha, Beta or 0 to 4)";
        },
        "MODE");
}

CLI::Validator chart_time_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int64_t t;
            if (civil_parse_time(text.c_str(), &t) == 0) return "";
            return "'" + text + "' is not a time (YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS)";
        },
        "TIME");
}

void chart_add_time_options(CLI::App* cmd, std::string* from, std::string* to) {
    cmd->add_option("--from", *from, "first time kept: YYYY-MM-DD[THH:MM[:SS]]")->check(chart_time_validator());
    cmd->add_option("--to", *to, "last time kept (a date alone: to its end)")->check(chart_time_validator());
}

int chart_time_range_set(const char* command, const std::string& from, const std::string& to, ChartTimeRange* r) {
    *r = ChartTimeRange{!from.empty(), !to.empty(), 0, 0};
    if (r->have_from) civil_parse_time(from.c_str(), &r->from);
    if (r->have_to) {
        civil_parse_time(to.c_str(), &r->to);
        if (to.size() == 10) r->to += 86399;
    }
    if (r->have_from && r->have_to && r->to < r->from) {
        std::fprintf(stderr, "diary %s: --to is before --from. See dosilink-cli diary %s --help\n", command, command);
        return 1;
    }
    return 0;
}

bool chart_time_range_keeps(const ChartTimeRange& r, int64_t t) {
    return !((r.have_from && t < r.from) || (r.have_to && t > r.to));
}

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
        cli_output_discard(out);
        return 1;  // the read error is told
    }
    CliRefusal why = cli_verdict_refusal(*reader, *verdict);
    if (why.refused) {
        cli_output_discard(out);
        cli_verdict_tell_refusal(command, path, why);
        return 1;
    }
    *exit_code = CLI_EXIT_OK;
    return 0;
}

int chart_diary_language(const DiaryReader& reader, const uint64_t votes[2]) {
    if (reader.language == 0 || reader.language == 1) return reader.language;
    return votes[0] > votes[1] ? 0 : 1;
}

int chart_write_output(const char* command, CliOutput* out, const std::string& text) {
    cli_output_write(out, text.data(), text.size());
    return cli_output_commit(command, out);
}

void chart_titles_see(ChartTitles* t, std::string_view name) {
    if (name.empty() || (t->have_last && t->last == name)) return;
    t->last = name.substr(0, 4096);
    t->have_last = true;
    for (const std::string& n : t->names)
        if (n == t->last) return;
    if (t->names.size() < CHART_TITLE_NAMES) t->names.push_back(t->last);
    else ++t->more;
}

std::string chart_titles_text(const ChartTitles& t) {
    std::string s;
    for (const std::string& n : t.names) {
        if (!s.empty()) s += " / ";
        s += n;
    }
    if (t.more > 0) s += " (+" + std::to_string(t.more) + ")";
    return s;
}
