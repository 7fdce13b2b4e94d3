// Status block formatting. Pure; callers hold instrument_lock.
#include "status.h"

#include <cstdio>
#include <cstring>

// This string sets the block's order and decides which keys exist. A new letter also needs a case
// in status_value, or its value is empty; Z must stay out because it ends the block.
const char STATUS_KEYS[] = "ABCDFGLMOPQRSTUVWXYabcdefgklpqstuvxy";

// strchr also finds the terminating zero, so a zero key has to be refused first.
bool status_key_valid(char key) { return key != 0 && std::strchr(STATUS_KEYS, key) != nullptr; }

static std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
static std::string num(int v) { return std::to_string(v); }
static std::string triple(int a, int b, int c) {
    char t[48];
    // Two digits are a minimum, not a limit: 15,3,24 prints as 15,03,24, and a four-digit
    // production value prints in full.
    std::snprintf(t, sizeof t, "%02d,%02d,%02d", a, b, c);
    return t;
}

// Reals use fixed decimals or %g so that every value reads back with atof and
// stays short; the model keeps all of them in bounded ranges.
std::string status_value(const Instrument& in, char key) {
    int h, m, s;
    switch (key) {
    case 'A': return fmt("%.2f", in.alpha_threshold);
    case 'B': return fmt("%.2f", in.beta_threshold);
    case 'C': return fmt("%.2f", in.gamma_threshold);
    case 'D': return fmt("%.2f", in.dose_threshold);
    case 'F': return fmt("%.3f", in.alpha_background_factor);
    case 'G': return fmt("%.3f", in.beta_background_factor);
    case 'L': return num(in.raw_L);
    case 'M': return num(in.serial);
    case 'O': return num(in.raw_O);
    case 'P': return fmt("%.1f", in.background_breakpoint);
    case 'Q': return num(in.language);
    case 'R': return num(in.diary_period);
    case 'S': return num(in.mode);
    case 'T': return fmt("%.6g", in.background_slope);
    case 'U': return fmt("%.6g", in.background_c[0]);
    case 'V': return fmt("%.6g", in.background_c[1]);
    case 'W': return fmt("%.6g", in.background_c[2]);
    case 'X': return fmt("%.6g", in.background_c[3]);
    case 'Y': return in.firmware;
    case 'a': return fmt("%.0f", in.dose_time);
    case 'b': return fmt("%.6g", in.dose);
    case 'c': return fmt("%.6g", model_count_rate(in));
    case 'd': return fmt("%.6g", model_dose_rate(in));
    case 'e': return fmt("%.6g", model_beta_flux(in));
    case 'f': return fmt("%.6g", model_alpha_flux(in));
    case 'g': return fmt("%.1f", model_stat_error(in));
    case 'k': return num(in.diary_count);
    case 'l': return num(in.raw_l);
    case 'p': return fmt("%.2f", in.scan_threshold);
    case 'q': return num(in.raw_q);
    case 's': return fmt("%.5f", in.background_rate);
    case 't': model_clock(in, h, m, s); return triple(h, m, s);
    case 'u': return triple(in.year, in.month, in.day);
    case 'v': return triple(in.produced[0], in.produced[1], in.produced[2]);
    case 'x': return fmt("%.2f", in.raw_x);
    case 'y': return num(in.device_type);
    default: return "";
    }
}

static std::string value_of(const Instrument& in, const StatusOverrides& ov, char key) {
    unsigned char k = (unsigned char)key;
    // The bound keeps bytes above 127 from indexing past the tables. The flag decides, not the
    // text, so a forced empty text still replaces the reading.
    if (k < 128 && ov.forced[k]) return ov.forced_text[k];
    return status_value(in, key);
}

int format_status_block(const Instrument& in, const StatusOverrides& ov, char* out) {
    std::memset(out, 0, STATUS_BLOCK_SIZE);
    int len = 0;
    const int room = STATUS_BLOCK_SIZE - 1;  // the end letter always fits
    for (const char* k = STATUS_KEYS; *k; ++k) {
        std::string field = std::string(1, *k) + value_of(in, ov, *k) + ",";
        // Skips just this field; a shorter one later may still fit. With 505 bytes used, an 8-byte
        // field is left out, a 5-byte one brings the length to 510, and the end letter takes the
        // last byte.
        if (len + (int)field.size() > room) continue;
        std::memcpy(out + len, field.data(), field.size());
        len += (int)field.size();
    }
    if (!ov.noend) out[len++] = 'Z';
    return len;
}

// Uses value_of like the block does, so forced values show here too. There is no size limit, so a
// key dropped from a full block still appears in this line.
std::string format_status_line(const Instrument& in, const StatusOverrides& ov) {
    std::string line;
    for (const char* k = STATUS_KEYS; *k; ++k) {
        if (!line.empty()) line += ' ';
        line += *k;
        line += '=';
        for (char c : value_of(in, ov, *k)) {
            // Spaces separate the pairs, so one inside a value must be escaped for the line to be
            // split again; the backslash is escaped to keep that reversible.
            if (c == ' ') line += "\\x20";
            else if (c == '\\') line += "\\\\";
            else line += c;
        }
    }
    return line;
}
