// Windows-1251 to UTF-8. Pure; any thread.
#include "present/cp1251_utf8.h"

// Bytes 0x80..0xBF (0xC0..0xFF are А..я in order).
static constexpr char16_t CP1251_HIGH[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t cp1251_code_point(unsigned char byte) {
    if (byte < 0x80) return byte;
    // The last 64 bytes map by one fixed offset: 0xE0 gives 0x410 + 0x20 = U+0430.
    if (byte >= 0xC0) return 0x410 + (byte - 0xC0);
    // Only 0x80 to 0xBF get here, so the index stays within 0 to 63; 0xB9 takes entry 57, U+2116.
    return CP1251_HIGH[byte - 0x80];
}

void utf8_append(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // The lead byte holds the bits above the low six: U+0410 becomes D0 90.
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+2116 splits into 2, 0x04 and 0x16, giving E2 84 96.
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Text already in out is kept. A byte grows to at most three, as no code point from the table or
// the offset reaches 0x10000.
void cp1251_append_utf8(std::string* out, std::string_view cp1251) {
    for (char b : cp1251) utf8_append(out, cp1251_code_point(static_cast<unsigned char>(b)));
}

// An empty text is valid, and a zero byte counts as ordinary ASCII.
bool utf8_valid(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int more;
        unsigned cp;
        if (c < 0x80) { i++; continue; }
        // C0 and C1 are refused as leads because they could only encode values below 0x80; the
        // overlong test further down therefore needs no two-byte case.
        if (c >= 0xC2 && c <= 0xDF) { more = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { more = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { more = 3; cp = c & 0x07; }
        else return false;
        // i + more indexes the sequence's last byte, so a text cut mid-character fails before the
        // loop reads past its end.
        if (i + more >= s.size()) return false;
        for (int k = 1; k <= more; k++) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}
