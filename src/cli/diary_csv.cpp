// CSV lines of diary records (RFC 4180, UTF-8). Pure; any thread.
#include "cli/diary_csv.h"

#include <charconv>

const char* cli_csv_header() {
    return "number,time,mode,value,unit,normalized_value,normalized_unit,dose_minutes,stat_error,"
           "over_threshold,instrument\r\n";
}

static bool needs_quotes(std::string_view field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

static void append_field(std::string& out, std::string_view field) {
    if (!needs_quotes(field)) {
        out += field;
        return;
    }
    out += '"';
    size_t quote;
    while ((quote = field.find('"')) != std::string_view::npos) {
        out.append(field.substr(0, quote + 1));
        out += '"';
        field.remove_prefix(quote + 1);
    }
    out += field;
    out += '"';
}

// n as at least width digits (n >= 0; more digits when it needs them).
static char* put_digits(char* at, int n, int width) {
    if (width == 2 && n >= 0 && n < 100) {  // the usual case, without a loop
        *at++ = static_cast<char>('0' + n / 10);
        *at++ = static_cast<char>('0' + n % 10);
        return at;
    }
    char digits[12];
    int len = 0;
    unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
    do {
        digits[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (len < width) digits[len++] = '0';
    while (len > 0) *at++ = digits[--len];
    return at;
}

static int significant_digits(const char* begin, const char* end) {
    int count = 0;
    bool leading = true;
    for (const char* p = begin; p < end && *p != 'e'; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (leading && *p == '0') continue;
        leading = false;
        ++count;
    }
    return count;
}

// The shortest text that reads back as v, unless that takes more than 15
// significant digits (a value scaled from what the diary wrote, such as
// 1.23 * 1e6): then 15, which gives back the decimal the diary meant.
static void append_number(std::string& out, double v) {
    char number[64];
    auto res = std::to_chars(number, number + sizeof number, v);
    if (significant_digits(number, res.ptr) > 15)
        res = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 15);
    out.append(number, res.ptr);
}

void cli_csv_append_line(std::string& out, const DiaryRecord& r) {
    append_field(out, r.number);
    char time[80];  // ",yyyy-mm-ddThh:mm:ss," with room for any int
    char* t = time;
    *t++ = ',';
    t = put_digits(t, r.year, 4);
    *t++ = '-';
    t = put_digits(t, r.month, 2);
    *t++ = '-';
    t = put_digits(t, r.day, 2);
    *t++ = 'T';
    t = put_digits(t, r.hour, 2);
    *t++ = ':';
    t = put_digits(t, r.minute, 2);
    *t++ = ':';
    t = put_digits(t, r.second, 2);
    *t++ = ',';
    out.append(time, t);
    out += diary_mode_name(r.mode);
    out += ',';
    append_field(out, r.value);
    out += ',';
    append_field(out, r.unit);
    out += ',';
    if (r.have_normalized) append_number(out, r.normalized_value);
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
