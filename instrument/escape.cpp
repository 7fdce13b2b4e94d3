// Escaping of one-line texts. Pure; any thread.
#include "escape.h"

#include <cstdio>

// Turns bytes into printable one-line text and back, in one pass each way and without shared
// state; the reader accepts every form the writer emits, so an escaped text decodes to the same
// bytes.
std::string escape_text(const std::string& raw, bool escape_space) {
    std::string out;
    // Unsigned, so that byte 0xe9 prints as \xe9; a negative char would be sign-extended to eight
    // hex digits.
    for (unsigned char c : raw) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c >= 0x7f || (escape_space && c == ' ')) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else {
            out += (char)c;
        }
    }
    return out;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int unescape_text(const std::string& text, std::string& raw) {
    raw.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') { raw += c; continue; }
        if (++i >= text.size()) return 1;
        switch (text[i]) {
        case 'r': raw += '\r'; break;
        case 'n': raw += '\n'; break;
        case 't': raw += '\t'; break;
        case '0': raw += '\0'; break;
        case '\\': raw += '\\'; break;
        case 'x': {
            // In the four-character text \x41, i is 1 at the x, so i + 2 = 3 is still inside, and
            // 4 * 16 + 1 gives 65, the letter A.
            if (i + 2 >= text.size()) return 1;
            int hi = hex_digit(text[i + 1]), lo = hex_digit(text[i + 2]);
            if (hi < 0 || lo < 0) return 1;
            raw += (char)(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return 1;
        }
    }
    return 0;
}
