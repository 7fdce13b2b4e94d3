// UTF-8 literals turned into Windows-1251 bytes at compile time, so the
// program's own Russian texts stay readable in the source. Pure; any thread.
//
// Covers ASCII, the Cyrillic alphabet and the few signs the program shows or
// writes; a character outside that set, or malformed UTF-8, is not a constant
// expression and so stops the build.
#pragma once
#include <cstddef>

constexpr unsigned cp1251_byte_of(char32_t c) {
    if (c < 0x80) return static_cast<unsigned>(c);
    if (c >= 0x410 && c <= 0x44F) return static_cast<unsigned>(c - 0x410 + 0xC0);
    switch (c) {
    case 0x401: return 0xA8;   // Ё
    case 0x451: return 0xB8;   // ё
    case 0x2022: return 0x95;  // •
    case 0x2116: return 0xB9;  // №
    case 0xA0: return 0xA0;    // no-break space
    case 0xAB: return 0xAB;    // «
    case 0xBB: return 0xBB;    // »
    case 0xB0: return 0xB0;    // °
    case 0xB5: return 0xB5;    // µ
    case 0xB7: return 0xB7;    // ·
    }
    throw "character without a Windows-1251 byte in this converter";
}

// Converts the NUL-terminated UTF-8 text s into out (room for cap bytes,
// terminator included); returns the length without the terminator. A text
// that does not fit fails the constant evaluation.
constexpr int cp1251_convert(const char* s, char* out, int cap) {
    int n = 0;
    for (int i = 0; s[i] != 0;) {
        unsigned b = static_cast<unsigned char>(s[i]);
        char32_t c = 0;
        int more = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else {
            throw "unsupported UTF-8 sequence";
        }
        ++i;
        for (int k = 0; k < more; ++k, ++i) {
            unsigned t = static_cast<unsigned char>(s[i]);
            if ((t & 0xC0) != 0x80) throw "malformed UTF-8";
            c = (c << 6) | (t & 0x3F);
        }
        if (n + 1 >= cap) throw "text too long for its buffer";
        out[n++] = static_cast<char>(cp1251_byte_of(c));
    }
    out[n] = 0;
    return n;
}

// A Windows-1251 text made at compile time: constexpr Cp1251Text<N> x = cp1251("...");
template <std::size_t N>
struct Cp1251Text {
    char bytes[N];
    int length;
    constexpr const char* c_str() const { return bytes; }
};

template <std::size_t N>
constexpr Cp1251Text<N> cp1251(const char (&utf8)[N]) {
    Cp1251Text<N> t{};
    t.length = cp1251_convert(utf8, t.bytes, static_cast<int>(N));
    return t;
}
