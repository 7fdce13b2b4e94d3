// CSV lines of diary records (RFC 4180, UTF-8), written straight into the
// caller's buffer. Pure; any thread.
#include "cli/diary_csv.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "diary/diary_decimal.h"

const char* cli_csv_header() {
    return "number,time,mode,value,unit,normalized_value,normalized_unit,dose_minutes,stat_error,"
           "over_threshold,instrument\r\n";
}

static bool is_special(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// At most 2 * field.size() + 2 bytes.
static char* put_field(char* at, std::string_view field) {
    // The fields are short: copied and checked in one pass, quoted over
    // again in the rare case.
    size_t i = 0, n = field.size();
    const char* src = field.data();
    for (; i < n && !is_special(src[i]); ++i) at[i] = src[i];
    if (i == n) return at + n;
    *at++ = '"';
    for (char c : field) {
        if (c == '"') *at++ = '"';
        *at++ = c;
    }
    *at++ = '"';
    return at;
}

static char* put_text(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// n as at least width digits (n >= 0; more digits when it needs them).
static char* put_digits_long(char* at, int n, int width) {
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

// The usual two and four digits, without a loop.
static inline char* put2(char* at, int n) {
    if (n < 0 || n > 99) return put_digits_long(at, n, 2);
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
    return at + 2;
}

static inline char* put4(char* at, int n) {
    if (n < 0 || n > 9999) return put_digits_long(at, n, 4);
    at[0] = static_cast<char>('0' + n / 1000);
    at[1] = static_cast<char>('0' + n / 100 % 10);
    at[2] = static_cast<char>('0' + n / 10 % 10);
    at[3] = static_cast<char>('0' + n % 10);
    return at + 4;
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

// v as to_chars writes its shortest form, taken from the diary's own text
// of the value (text times 10^0, 10^3 or 10^6 being v): null when that does
// not apply, and to_chars decides. A decimal of at most 15 significant
// digits is the only one of its length or shorter that reads back as its
// double, so when it reads back as v it is v's shortest form.
static char* put_from_text(char* at, std::string_view text, double v) {
    const char* p = text.data();
    const char* e = p + text.size();
    bool negative = p < e && *p == '-';
    if (negative) ++p;
    char digits[16];
    int k = 0;            // significant digits kept (leading zeros dropped)
    int zeros = 0;        // zeros seen after the last kept nonzero digit
    int fraction = 0;     // digits after the point
    bool point = false;
    for (; p < e; ++p) {
        char c = *p;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return nullptr;
        if (point) ++fraction;
        if (c == '0') {
            if (k > 0) ++zeros;
            continue;
        }
        if (k + zeros + 1 > 15) return nullptr;
        for (; zeros > 0; --zeros) digits[k++] = '0';
        digits[k++] = c;
    }
    if (k == 0) return nullptr;   // zero: to_chars
    uint64_t m = 0;
    for (int i = 0; i < k; ++i) m = m * 10 + static_cast<uint64_t>(digits[i] - '0');
    int x0 = zeros - fraction;    // the text is m * 10^x0
    static constexpr int SHIFTS[3] = {0, 3, 6};
    for (int shift : SHIFTS) {
        int x = x0 + shift;
        if (x >= DIARY_EXACT_POWERS || x <= -DIARY_EXACT_POWERS) continue;
        // Both exact, so one correctly rounded operation: the double nearest the decimal.
        double d = x >= 0 ? static_cast<double>(m) * DIARY_EXACT_POWERS_OF_TEN[x]
                          : static_cast<double>(m) / DIARY_EXACT_POWERS_OF_TEN[-x];
        if ((negative ? -d : d) != v) continue;
        int s = k - 1 + x;   // exponent of the scientific form
        int fixed_len = x >= 0 ? k + x : s >= 0 ? k + 1 : k + 1 - s;
        int sci_len = k + (k > 1 ? 1 : 0) + 2 + (s >= 100 || s <= -100 ? 3 : 2);
        // to_chars writes it with an exponent, or (from 10^15 on) decides by
        // the integer the double holds exactly: to_chars itself then.
        if (fixed_len > sci_len || s >= 15) return nullptr;
        if (negative) *at++ = '-';
        if (x >= 0) {
            std::memcpy(at, digits, static_cast<size_t>(k));
            at += k;
            for (int i = 0; i < x; ++i) *at++ = '0';
        } else if (s >= 0) {
            std::memcpy(at, digits, static_cast<size_t>(s + 1));
            at += s + 1;
            *at++ = '.';
            std::memcpy(at, digits + s + 1, static_cast<size_t>(k - s - 1));
            at += k - s - 1;
        } else {
            *at++ = '0';
            *at++ = '.';
            for (int i = 0; i < -s - 1; ++i) *at++ = '0';
            std::memcpy(at, digits, static_cast<size_t>(k));
            at += k;
        }
        return at;
    }
    return nullptr;
}

// The shortest text that reads back as v, unless that takes more than 15
// significant digits (a value scaled from what the diary wrote, such as
// 1.23 * 1e6): then 15, which gives back the decimal the diary meant.
// At most 32 bytes.
static char* put_number(char* at, std::string_view text, double v) {
    if (char* end = put_from_text(at, text, v)) return end;
    char number[64];
    auto res = std::to_chars(number, number + sizeof number, v);
    if (significant_digits(number, res.ptr) > 15)
        res = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 15);
    size_t len = static_cast<size_t>(res.ptr - number);
    std::memcpy(at, number, len);
    return at + len;
}

static std::string_view mode_text(int mode) {
    static constexpr std::string_view names[5] = {"Scan", "Gamma", "Dose", "Alpha", "Beta"};
    return mode >= 0 && mode < 5 ? names[mode] : std::string_view();
}

static void quote_instrument(std::string_view instrument, std::string* field) {
    field->resize(2 * instrument.size() + 2);
    char* end = put_field(field->data(), instrument);
    field->resize(static_cast<size_t>(end - field->data()));
}

size_t cli_csv_line_bound(const DiaryRecord& r, CliCsvCache* cache) {
    if (!cache->valid || cache->instrument != r.instrument) {
        cache->instrument = r.instrument;
        quote_instrument(r.instrument, &cache->field);
        cache->valid = true;
    }
    // Quoted fields at most double, plus their quotes; the time with room for
    // any int; the number, mode, flags and separators well within 160.
    if (r.normalized_unit != cache->unit) {
        cache->unit = r.normalized_unit;
        cache->unit_size = std::strlen(r.normalized_unit);
    }
    return 2 * (r.number.size() + r.value.size() + r.unit.size() + r.dose_minutes.size() + r.stat_error.size()) +
           cache->unit_size + cache->field.size() + 160;
}

char* cli_csv_put_line(char* at, const DiaryRecord& r, const CliCsvCache& cache) {
    at = put_field(at, r.number);
    *at++ = ',';
    at = put4(at, r.year);
    *at++ = '-';
    at = put2(at, r.month);
    *at++ = '-';
    at = put2(at, r.day);
    *at++ = 'T';
    at = put2(at, r.hour);
    *at++ = ':';
    at = put2(at, r.minute);
    *at++ = ':';
    at = put2(at, r.second);
    *at++ = ',';
    at = put_text(at, mode_text(r.mode));
    *at++ = ',';
    at = put_field(at, r.value);
    *at++ = ',';
    at = put_field(at, r.unit);
    *at++ = ',';
    if (r.have_normalized) at = put_number(at, r.value, r.normalized_value);
    *at++ = ',';
    at = put_text(at, std::string_view(cache.unit, cache.unit_size));
    *at++ = ',';
    at = put_field(at, r.dose_minutes);
    *at++ = ',';
    at = put_field(at, r.stat_error);
    at = put_text(at, r.over_threshold ? ",1," : ",0,");
    at = put_text(at, cache.field);
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

void cli_csv_append_line(std::string& out, const DiaryRecord& r) {
    CliCsvCache cache{{}, {}, false, nullptr, 0};
    size_t bound = cli_csv_line_bound(r, &cache);
    size_t start = out.size();
    out.resize(start + bound);
    char* end = cli_csv_put_line(out.data() + start, r, cache);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::string cli_csv_line(const DiaryRecord& r) {
    std::string out;
    cli_csv_append_line(out, r);
    return out;
}
