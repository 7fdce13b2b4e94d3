// CSV lines of diary records (RFC 4180, UTF-8). Pure; any thread.
#include "cli/diary_csv.h"

#include <charconv>
#include <cstdio>

const char* cli_csv_header() {
    return "number,time,mode,value,unit,normalized_value,normalized_unit,dose_minutes,stat_error,"
           "over_threshold,instrument\r\n";
}

static void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void cli_csv_append_line(std::string& out, const DiaryRecord& r) {
    append_field(out, r.number);
    char time[64];
    int n = std::snprintf(time, sizeof time, ",%04d-%02d-%02dT%02d:%02d:%02d,", r.year, r.month, r.day,
                          r.hour, r.minute, r.second);
    out.append(time, static_cast<size_t>(n));
    out += diary_mode_name(r.mode);
    out += ',';
    append_field(out, r.value);
    out += ',';
    append_field(out, r.unit);
    out += ',';
    if (r.have_normalized) {
        char number[64];
        auto res = std::to_chars(number, number + sizeof number, r.normalized_value,
                                 std::chars_format::general, 15);
        out.append(number, res.ptr);
    }
    out += ',';
    out += r.normalized_unit;
    out += ',';
    append_field(out, r.dose_minutes);
    out += ',';
    append_field(out, r.stat_error);
    out += r.over_threshold ? ",1," : ",0,";
    append_field(out, r.instrument);
    out += "\r\n";
}

std::string cli_csv_line(const DiaryRecord& r) {
    std::string out;
    cli_csv_append_line(out, r);
    return out;
}
