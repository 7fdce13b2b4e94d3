// CSV lines of diary records (RFC 4180, UTF-8), written straight into the
// caller's buffer. Pure; any thread.
#include "diary/diary_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "diary/diary_decimal.h"
#include "diary/diary_vocabulary.h"

const char* cli_csv_header() {
    return "number,time,mode,value,unit,normalized_value,normalized_unit,dose_minutes,stat_error,"
           "over_threshold,instrument\r\n";
}

// What a byte asks of its field: QUOTE (a comma or a double quote: the field
// is quoted) or REPLACE (NUL or another C0 control but tab: it becomes
// U+FFFD, so no field holds a line break or a terminal's escape).
enum : uint8_t { QUOTE = 1, REPLACE = 2 };
static constexpr std::array<uint8_t, 256> FIELD_BYTES = [] {
    std::array<uint8_t, 256> t{};
    t[','] = t['"'] = QUOTE;
    for (int c = 0; c < 0x20; ++c)
        if (c != '\t') t[c] = REPLACE;
    return t;
}();
static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A field as RFC 4180 and the replacement want it; at most
// 3 * field.size() + 2 bytes.
static char* put_careful_field(char* at, std::string_view field) {
    unsigned care = 0;
    for (char c : field) care |= FIELD_BYTES[static_cast<unsigned char>(c)];
    if (care & QUOTE) *at++ = '"';
    for (char c : field) {
        if (FIELD_BYTES[static_cast<unsigned char>(c)] == REPLACE) {
            std::memcpy(at, REPLACEMENT.data(), REPLACEMENT.size());
            at += REPLACEMENT.size();
            continue;
        }
        if (c == '"') *at++ = '"';
        *at++ = c;
    }
    if (care & QUOTE) *at++ = '"';
    return at;
}

constexpr uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;

// The high bit of a byte of the result is set for the first byte of w that
// may ask for care (below 0x23, which takes in the controls and '"', or a
// comma), and perhaps for later ones; never when none does.
[[gnu::always_inline]] static inline uint64_t care_bits(uint64_t w) {
    uint64_t comma = w ^ (ONES * ',');
    return ((w - ONES * 0x23) & ~w) | ((comma - ONES) & ~comma);
}

// The field copied as it is, its care bits added to *flags; the line is
// written again with careful fields when any are set. The fields are short:
// copied in whole words, overlapping ones at the ends.
[[gnu::always_inline]] static inline char* put_plain_field(char* at, std::string_view field, uint64_t* flags) {
    const char* src = field.data();
    size_t n = field.size();
    if (n >= 8) {
        uint64_t w;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&w, src + i, 8);
            std::memcpy(at + i, &w, 8);
            *flags |= care_bits(w);
        }
        std::memcpy(&w, src + n - 8, 8);
        std::memcpy(at + n - 8, &w, 8);
        *flags |= care_bits(w);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(at, &a, 4);
        std::memcpy(at + n - 4, &b, 4);
        *flags |= care_bits(a | static_cast<uint64_t>(b) << 32);
    } else if (n > 0) {
        // Bytes 0, n / 2 and n - 1 cover a field of up to three; the rest
        // of the word is a letter, which asks for nothing.
        uint64_t a = static_cast<unsigned char>(src[0]), b = static_cast<unsigned char>(src[n / 2]),
                 c = static_cast<unsigned char>(src[n - 1]);
        at[0] = src[0];
        at[n / 2] = src[n / 2];
        at[n - 1] = src[n - 1];
        *flags |= care_bits(a | b << 8 | c << 16 | 0x6161616161000000ULL);
    }
    return at + n;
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

// "00" to "99".
static constexpr std::array<char, 200> PAIRS = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// The usual two and four digits, without a loop.
static inline char* put2(char* at, int n) {
    if (n < 0 || n > 99) return put_digits_long(at, n, 2);
    std::memcpy(at, &PAIRS[2 * n], 2);
    return at + 2;
}

static inline char* put4(char* at, int n) {
    if (n < 0 || n > 9999) return put_digits_long(at, n, 4);
    std::memcpy(at, &PAIRS[2 * (n / 100)], 2);
    std::memcpy(at + 2, &PAIRS[2 * (n % 100)], 2);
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
// double, so when it reads back as v it is v's shortest form. Writes up to
// 24 bytes past its end (the line's bound has room).
static char* put_from_text(char* at, std::string_view text, double v) {
    const char* p = text.data();
    const char* e = p + text.size();
    bool negative = p < e && *p == '-';
    if (negative) ++p;
    char digits[32] = {};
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
    if (k == 0) {
        // Zero, as to_chars writes it.
        if (v != 0) return nullptr;
        if (std::signbit(v)) *at++ = '-';
        *at++ = '0';
        return at;
    }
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
        // Whole runs copied, the position moved by what they hold: the
        // digits are at most 15, the zeros around them (fixed_len <=
        // sci_len) at most 6.
        if (x >= 0) {
            std::memcpy(at, digits, 16);
            std::memset(at + k, '0', 8);
            at += k + x;
        } else if (s >= 0) {
            std::memcpy(at, digits, 16);
            at += s + 1;
            *at++ = '.';
            std::memcpy(at, digits + s + 1, 16);
            at += k - s - 1;
        } else {
            std::memset(at, '0', 8);
            at[1] = '.';
            at += 1 - s;
            std::memcpy(at, digits, 16);
            at += k;
        }
        return at;
    }
    return nullptr;
}

// v by to_chars: the shortest text that reads back as v, unless that takes
// more than 15 significant digits (a value scaled from what the diary wrote,
// such as 1.23 * 1e6): then 15, which gives back the decimal the diary
// meant. At most 22 bytes.
static char* put_by_to_chars(char* at, double v) {
    char number[64];
    auto res = std::to_chars(number, number + sizeof number, v);
    if (significant_digits(number, res.ptr) > 15)
        res = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 15);
    size_t len = static_cast<size_t>(res.ptr - number);
    std::memcpy(at, number, len);
    return at + len;
}

// v's text (put_by_to_chars's, which depends on v alone) through the
// cache's numbers: diaries repeat a few hundred readings, and a repeated one
// costs a look-up; a new one comes from the diary's own text when
// put_from_text can take it from there, else from to_chars.
static char* put_number(char* at, std::string_view text, double v, CliCsvCache* cache) {
    if (!cache->numbers) {
        if (cache->lines == 0) {
            char* end = put_from_text(at, text, v);
            return end != nullptr ? end : put_by_to_chars(at, v);
        }
        cache->numbers.reset(new CliCsvNumber[CLI_CSV_NUMBERS]());
    }
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    CliCsvNumber& slot = cache->numbers[(bits * 0x9E3779B97F4A7C15ULL) >> 54];
    static_assert(CLI_CSV_NUMBERS == 1024, "the slot is the top 10 bits of the hash");
    if (slot.size != 0 && slot.bits == bits) {
        std::memcpy(at, slot.text, sizeof slot.text);
        return at + slot.size;
    }
    char* end = put_from_text(at, text, v);
    if (end == nullptr) end = put_by_to_chars(at, v);
    size_t size = static_cast<size_t>(end - at);
    if (size > 0 && size <= sizeof slot.text) {
        slot.bits = bits;
        slot.size = static_cast<uint8_t>(size);
        std::memcpy(slot.text, at, size);
    }
    return end;
}

// The mode's English name and the comma after it, padded to eight bytes
// for one copy; the last is for no mode.
struct ModeField {
    char text[8];
    size_t size;
};
static constexpr std::array<ModeField, 6> MODE_FIELDS = [] {
    std::array<ModeField, 6> t{};
    for (int m = 0; m < 5; ++m) {
        std::string_view name = DIARY_MODE_WORDS[m].en;
        for (size_t i = 0; i < name.size(); ++i) t[m].text[i] = name[i];
        t[m].text[name.size()] = ',';
        t[m].size = name.size() + 1;
    }
    t[5].text[0] = ',';
    t[5].size = 1;
    return t;
}();

static void quote_instrument(std::string_view instrument, std::string* field) {
    field->resize(3 * instrument.size() + 2);
    char* end = put_careful_field(field->data(), instrument);
    field->resize(static_cast<size_t>(end - field->data()));
}

size_t cli_csv_line_bound(const DiaryRecord& r, CliCsvCache* cache) {
    if (!cache->valid || cache->instrument != r.instrument) {
        cache->instrument = r.instrument;
        quote_instrument(r.instrument, &cache->field);
        cache->valid = true;
    }
    // Fields at most triple, plus their quotes; the time with room for any
    // int; the number (whose cached text is copied whole), mode, flags and
    // separators well within 160.
    return 3 * (r.number.size() + r.value.size() + r.unit.size() + r.dose_minutes.size() + r.stat_error.size()) +
           3 * r.normalized_unit.size() + cache->field.size() + 160;
}

template <bool CAREFUL>
[[gnu::always_inline]] static inline char* put_field(char* at, std::string_view field, uint64_t* flags) {
    return CAREFUL ? put_careful_field(at, field) : put_plain_field(at, field, flags);
}

// The line, with plain fields (CAREFUL false: their care bits go to *flags)
// or careful ones.
template <bool CAREFUL>
static char* put_line(char* at, const DiaryRecord& r, CliCsvCache* cache, uint64_t* flags) {
    at = put_field<CAREFUL>(at, r.number, flags);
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
    const ModeField& mode = MODE_FIELDS[r.mode >= 0 && r.mode < 5 ? r.mode : 5];
    std::memcpy(at, mode.text, sizeof mode.text);
    at += mode.size;
    at = put_field<CAREFUL>(at, r.value, flags);
    *at++ = ',';
    at = put_field<CAREFUL>(at, r.unit, flags);
    *at++ = ',';
    if (r.have_normalized) at = put_number(at, r.value, r.normalized_value, cache);
    *at++ = ',';
    at = put_field<CAREFUL>(at, r.normalized_unit, flags);
    *at++ = ',';
    at = put_field<CAREFUL>(at, r.dose_minutes, flags);
    *at++ = ',';
    at = put_field<CAREFUL>(at, r.stat_error, flags);
    std::memcpy(at, r.over_threshold ? ",1," : ",0,", 3);
    at += 3;
    std::memcpy(at, cache->field.data(), cache->field.size());
    at += cache->field.size();
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

char* cli_csv_put_line(char* at, const DiaryRecord& r, CliCsvCache* cache) {
    uint64_t flags = 0;
    char* end = put_line<false>(at, r, cache, &flags);
    if ((flags & HIGHS) != 0) end = put_line<true>(at, r, cache, &flags);
    ++cache->lines;
    return end;
}

void cli_csv_append_line(std::string& out, const DiaryRecord& r) {
    CliCsvCache cache;
    size_t bound = cli_csv_line_bound(r, &cache);
    size_t start = out.size();
    out.resize(start + bound);
    char* end = cli_csv_put_line(out.data() + start, r, &cache);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::string cli_csv_line(const DiaryRecord& r) {
    std::string out;
    cli_csv_append_line(out, r);
    return out;
}

const char* cli_csv_excel_header() {
    return "number;time;mode;value;unit;normalized_value;normalized_unit;dose_minutes;stat_error;"
           "over_threshold;instrument\r\n";
}

// The columns whose numbers get the decimal comma, and the time's.
enum : uint8_t { EXCEL_TEXT, EXCEL_NUMBER, EXCEL_TIME };
static constexpr uint8_t EXCEL_COLUMNS[11] = {EXCEL_NUMBER, EXCEL_TIME, EXCEL_TEXT, EXCEL_NUMBER,
                                              EXCEL_TEXT,   EXCEL_NUMBER, EXCEL_TEXT, EXCEL_NUMBER,
                                              EXCEL_NUMBER, EXCEL_NUMBER, EXCEL_TEXT};

// A decimal number as the diary and the CSV write them: a sign, digits with
// at most one point, an exponent. "nan", "inf" and any other text are not.
static bool is_decimal_number(std::string_view f) {
    size_t i = 0, n = f.size();
    if (i < n && (f[i] == '-' || f[i] == '+')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        if (f[i] >= '0' && f[i] <= '9') ++digits;
        else if (f[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < n && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        if (i < n && (f[i] == '-' || f[i] == '+')) ++i;
        size_t exponent = 0;
        for (; i < n && f[i] >= '0' && f[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == n;
}

// nan and inf as a diary writes them, signed or not: numbers to a
// spreadsheet's reader, no formula.
static bool is_number_word(std::string_view f) {
    if (!f.empty() && (f[0] == '-' || f[0] == '+')) f.remove_prefix(1);
    if (f.size() != 3 && f.size() != 8) return false;
    char lower[8];
    for (size_t i = 0; i < f.size(); ++i) lower[i] = static_cast<char>(f[i] >= 'A' && f[i] <= 'Z' ? f[i] + 32 : f[i]);
    std::string_view w(lower, f.size());
    return w == "nan" || w == "inf" || w == "infinity";
}

// A spreadsheet takes a cell that begins with = + - @ or a tab as a formula,
// so a description from the instrument or an edited diary could compute or
// fetch things when the file is opened: such a text gets an apostrophe in
// front, quoted, and stays text. Leading blanks do not hide it (a
// spreadsheet that trims them on import would run " =1+1"). Numbers keep
// their sign.
static bool reads_as_formula(std::string_view field, uint8_t column, bool number) {
    if (field.empty() || number) return false;
    if (field[0] == '\t') return true;
    size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    std::string_view rest = field.substr(first);
    if (column == EXCEL_NUMBER && (is_number_word(rest) || is_decimal_number(rest))) return false;
    char c = rest[0];
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t';
}

static char* put_excel_field(char* at, std::string_view field, uint8_t column) {
    bool number = column == EXCEL_NUMBER && is_decimal_number(field);
    bool formula = reads_as_formula(field, column, number);
    bool quote = formula || field.find_first_of(";\"") != std::string_view::npos;
    if (quote) *at++ = '"';
    if (formula) *at++ = '\'';
    bool first_t = column == EXCEL_TIME;
    for (char c : field) {
        if (c == '"') *at++ = '"';
        else if (c == '.' && number) c = ',';
        else if (c == 'T' && first_t) {
            c = ' ';
            first_t = false;
        }
        *at++ = c;
    }
    if (quote) *at++ = '"';
    return at;
}

char* cli_csv_excel_put_line(char* at, std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
    std::string field;
    size_t i = 0;
    for (int column = 0;; ++column) {
        // One field of the RFC 4180 line, its quotes taken off.
        field.clear();
        if (i < line.size() && line[i] == '"') {
            for (++i; i < line.size(); ++i) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') ++i;
                    else {
                        ++i;
                        break;
                    }
                }
                field += line[i];
            }
        }
        size_t comma = line.find(',', i);
        size_t end = comma == std::string_view::npos ? line.size() : comma;
        field.append(line.substr(i, end - i));
        if (column > 0) *at++ = ';';
        at = put_excel_field(at, field, column < 11 ? EXCEL_COLUMNS[column] : uint8_t{EXCEL_TEXT});
        if (comma == std::string_view::npos) break;
        i = comma + 1;
    }
    *at++ = '\r';
    *at++ = '\n';
    return at;
}
