// Cell texts of the diary: references and code page to UTF-8, and the
// numbers, dates and times the row writer prints, read back exactly.
// Pure; any thread.
#include "diary/diary_cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "diary/diary_decimal.h"
#include "present/cp1251_utf8.h"

// A reference at text[0] ("&...;"): its character and length, or 0.
static size_t read_reference(std::string_view text, char32_t* c) {
    size_t semi = text.find(';');
    // The name between "&" and ";" may be at most 11 characters; a ";" further on belongs to other
    // text, so the "&" stays literal.
    if (semi == std::string_view::npos || semi > 12) return 0;
    std::string_view name = text.substr(1, semi - 1);
    if (name == "amp") *c = '&';
    else if (name == "lt") *c = '<';
    else if (name == "gt") *c = '>';
    else if (name == "quot") *c = '"';
    else if (name == "apos") *c = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        // For "&#x41;" name is "#x41", so two characters are dropped and "41" is read in base 16,
        // giving "A".
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        uint32_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
        if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
        // Zero, values beyond Unicode's last code point and the UTF-16 surrogates name no
        // character, so they turn into U+FFFD.
        bool bad = v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF);
        *c = bad ? 0xFFFD : v;
    } else {
        return 0;
    }
    return semi + 1;
}

// Goes byte by byte: a reference that read_reference accepts is replaced whole, while an "&" that
// starts none falls through and is copied as it is.
std::string diary_text_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '&') {
            char32_t c = 0;
            size_t n = read_reference(text.substr(i), &c);
            if (n > 0) {
                utf8_append(&out, c);
                // The loop's own ++i adds the last one, so i lands just behind the ";".
                i += n - 1;
                continue;
            }
        }
        if (b < 0x80) out += static_cast<char>(b);
        else utf8_append(&out, cp1251_code_point(b));
    }
    return out;
}

std::string_view diary_trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The general case of diary_read_number: nan, inf, and numbers too long for
// the exact division.
static bool read_number_general(std::string_view s, double* value) {
    // t, without the sign, serves the shape checks; s keeps the sign for from_chars, which takes a
    // leading minus itself.
    std::string_view t = s;
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    if (t == "nan" || t == "inf") {
        *value = t == "nan" ? NAN : (negative ? -INFINITY : INFINITY);
        return true;
    }
    // The shape is checked by hand first because from_chars alone would also take forms such as
    // "5." or ".5".
    size_t i = 0, n = t.size();
    while (i < n && diary_is_digit(t[i])) ++i;
    if (i == 0) return false;
    if (i < n) {
        if (t[i] != '.') return false;
        size_t j = ++i;
        while (i < n && diary_is_digit(t[i])) ++i;
        if (i == j || i != n) return false;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // from_chars leaves v untouched when out of range, so the result has to be chosen here.
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: huge with a nonzero digit before the
        // point, else too tiny for a double ("0." and 330 zeros and "1"),
        // whose nearest double is zero.
        bool huge = t.substr(0, t.find('.')).find_first_not_of('0') != std::string_view::npos;
        v = huge ? INFINITY : 0.0;
        if (negative) v = -v;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return false;
    }
    *value = v;
    return true;
}

// Without from_chars for the usual short numbers: when the digits fit in
// 2^53 and at most 22 follow the point, digits / 10^n is the double
// from_chars gives.
bool diary_read_number(std::string_view s, double* value) {
    const char* p = s.data();
    const char* e = p + s.size();
    bool negative = p < e && *p == '-';
    if (negative) ++p;
    const char* int_start = p;
    // More than 19 digits may wrap m, which is harmless: the length check below then discards it.
    // Nineteen digits always fit in 64 bits.
    uint64_t m = 0;
    while (p < e && diary_is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    size_t int_len = static_cast<size_t>(p - int_start);
    size_t frac = 0;
    // No leading digit may still mean nan or inf, which the general reader sorts out along with
    // overlong numbers.
    if (int_len == 0 || int_len > 19) return read_number_general(s, value);
    if (p < e) {
        if (*p != '.') return false;
        // The loop stops after 20 digits; any left over make p differ from e and send the text to
        // the general reader.
        const char* frac_start = ++p;
        while (p < e && diary_is_digit(*p) && p - frac_start < 20) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
        frac = static_cast<size_t>(p - frac_start);
        if (frac == 0) return false;
        if (p != e || int_len + frac > 19) return read_number_general(s, value);
    }
    if (m > (uint64_t(1) << 53) || frac >= DIARY_EXACT_POWERS) return read_number_general(s, value);
    // "12.50" arrives as m 1250 and frac 2, and 1250 / 100 gives 12.5.
    double v = static_cast<double>(m) / DIARY_EXACT_POWERS_OF_TEN[frac];
    *value = negative ? -v : v;
    return true;
}

// Checks the same shape as diary_read_number but converts nothing when the text starts with
// digits, so length and size do not matter.
bool diary_is_number(std::string_view s) {
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0, n = s.size(), from = i;
    while (i < n && diary_is_digit(s[i])) ++i;
    if (i == from) {
        double unused = 0;
        return read_number_general(s, &unused);  // nan, inf or no number
    }
    if (i == n) return true;
    if (s[i] != '.') return false;
    size_t j = ++i;
    while (i < n && diary_is_digit(s[i])) ++i;
    return i != j && i == n;
}

// Only the shape is tested, not calendar or clock ranges: "45.13.2026" reads as 45, 13 and 2026.
// On false, a and b may already have been overwritten.
bool diary_read_triple(std::string_view s, char sep, size_t last_digits, int* a, int* b, int* c) {
    const char* d = s.data();
    // The writer's own shapes (dd.mm.yyyy, hh:mm:ss) without the loop.
    if (s.size() == 6 + last_digits && d[2] == sep && d[5] == sep && diary_is_digit(d[0]) &&
        diary_is_digit(d[1]) && diary_is_digit(d[3]) && diary_is_digit(d[4]) && diary_is_digit(d[6]) &&
        diary_is_digit(d[7])) {
        // v holds the last field's first two digits: for "2026" it is 20, and the four-digit case
        // makes 20 * 100 + 26.
        int v = (d[6] - '0') * 10 + (d[7] - '0');
        if (last_digits == 2) {
            *a = (d[0] - '0') * 10 + (d[1] - '0');
            *b = (d[3] - '0') * 10 + (d[4] - '0');
            *c = v;
            return true;
        }
        if (last_digits == 4 && diary_is_digit(d[8]) && diary_is_digit(d[9])) {
            *a = (d[0] - '0') * 10 + (d[1] - '0');
            *b = (d[3] - '0') * 10 + (d[4] - '0');
            *c = v * 100 + (d[8] - '0') * 10 + (d[9] - '0');
            return true;
        }
    }
    int* out[3] = {a, b, c};
    size_t i = 0, n = s.size();
    for (int k = 0; k < 3; ++k) {
        size_t from = i;
        // Stopping at nine digits keeps v within an int; a tenth digit then fails the separator or
        // end test.
        int v = 0;
        while (i < n && diary_is_digit(s[i]) && i - from < 9) v = v * 10 + (s[i++] - '0');
        size_t len = i - from;
        if (len < (k == 2 ? last_digits : 2) || len > 9) return false;
        *out[k] = v;
        if (k < 2) {
            if (i == n || s[i] != sep) return false;
            ++i;
        }
    }
    // Text left after the third number refuses the whole cell.
    return i == n;
}
