// The records csv, plot and report keep. Main thread only.
#include "cli/diary/record_filter.h"

#include <cstdio>

#include "chart/civil_time.h"

// Decides which diary records a subcommand keeps, by mode and by time. Option texts are checked by
// the validators while CLI11 parses; filter_time_range_set then turns the two time texts into one
// range, and filter_time_range_keeps tests each record's seconds against it. Those seconds come
// from filter_record_time, which leaves *t alone when it returns false. Nothing is kept between
// calls.
bool filter_record_time(const DiaryRecord& r, int64_t* t) {
    if (r.month < 1 || r.month > 12 || r.day < 1 || r.hour < 0 || r.hour > 23 || r.minute < 0 ||
        r.minute > 59 || r.second < 0 || r.second > 59 || r.year < 0)
        return false;
    if (r.day > civil_days_in_month(r.year, r.month)) return false;
    *t = civil_seconds(CivilTime{r.year, r.month, r.day, r.hour, r.minute, r.second});
    return true;
}

int filter_parse_mode(const std::string& text, int* mode) {
    // Both Cyrillic spellings are listed because the loop below lowers ASCII letters only: "GAMMA"
    // matches, "ГАММА" does not.
    static const char* const names[5][3] = {
        {"scan", "поиск", "Поиск"}, {"gamma", "гамма", "Гамма"}, {"dose", "доза", "Доза"},
        {"alpha", "альфа", "Альфа"}, {"beta", "бета", "Бета"}};
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int m = 0; m < 5; ++m) {
        // The digit must be the whole text: "1" is Gamma, while "01" and "5" match nothing and
        // leave *mode unset.
        if (lower == names[m][0] || text == names[m][1] || text == names[m][2] ||
            (text.size() == 1 && text[0] == '0' + m)) {
            *mode = m;
            return 0;
        }
    }
    return 1;
}

CLI::Validator filter_mode_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int mode;
            // CLI11 takes an empty string as accepted and any other as the error message.
            if (filter_parse_mode(text, &mode) == 0) return "";
            return "'" + text + "' is not a mode (Scan, Gamma, Dose, Alpha, Beta or 0 to 4)";
        },
        "MODE");
}

CLI::Validator filter_time_validator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int64_t t;
            if (civil_parse_time(text.c_str(), &t) == 0) return "";
            return "'" + text + "' is not a time (YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS)";
        },
        "TIME");
}

void filter_add_time_options(CLI::App* cmd, std::string* from, std::string* to) {
    cmd->add_option("--from", *from, "first time kept: YYYY-MM-DD[THH:MM[:SS]]")->check(filter_time_validator());
    cmd->add_option("--to", *to, "last time kept (a date alone: to its end)")->check(filter_time_validator());
}

// Both texts must have passed filter_time_validator, since the parse results are not looked at
// here.
int filter_time_range_set(const char* command, const std::string& from, const std::string& to, FilterTimeRange* r) {
    *r = FilterTimeRange{!from.empty(), !to.empty(), 0, 0};
    if (r->have_from) civil_parse_time(from.c_str(), &r->from);
    if (r->have_to) {
        civil_parse_time(to.c_str(), &r->to);
        // Ten characters is a bare YYYY-MM-DD, parsed as midnight; 86399 more seconds reach
        // 23:59:59, so the same date at both ends keeps that whole day.
        if (to.size() == 10) r->to += 86399;
    }
    if (r->have_from && r->have_to && r->to < r->from) {
        std::fprintf(stderr, "diary %s: --to is before --from. See dosilink-cli diary %s --help\n", command, command);
        return 1;
    }
    return 0;
}

bool filter_time_range_keeps(const FilterTimeRange& r, int64_t t) {
    return !((r.have_from && t < r.from) || (r.have_to && t > r.to));
}
