// Decoding and acting on command blocks. Pure; callers hold instrument_lock.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "escape.h"

int decode_command(const uint8_t* block, std::string& text) {
    if (std::memcmp(block, "COMMANDLINE:", COMMAND_PREFIX_LEN) != 0) return 1;
    int end = COMMAND_PREFIX_LEN;
    while (end < 512 && block[end] != 0) ++end;
    // The text must end in the block's own CR; what follows the terminator
    // is not looked at, as the firmware reads a zero-ended line.
    if (end == COMMAND_PREFIX_LEN || block[end - 1] != '\r') return 1;
    text.assign((const char*)block + COMMAND_PREFIX_LEN, end - 1 - COMMAND_PREFIX_LEN);
    return 0;
}

std::string command_log_line(const uint8_t* block) {
    std::string text;
    if (decode_command(block, text) == 0) return escape_text(text, false);
    std::string line = "?";
    char b[4];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", block[i]);
        line += b;
    }
    return line;
}

// Whole-text number parsers: the firmware takes a command only when its
// argument is a number and nothing else (the date and time texts may end in
// their own CR).
static bool parse_real(const char* s, double& v) {
    if (*s == 0) return false;
    char* end;
    errno = 0;
    v = std::strtod(s, &end);
    return end != s && *end == 0 && errno == 0;
}
static bool parse_int(const char* s, long& v) {
    if (*s == 0) return false;
    char* end;
    errno = 0;
    v = std::strtol(s, &end, 10);
    return end != s && *end == 0 && errno == 0;
}
static bool parse_triple(const char* s, int v[3]) {
    char tail[4] = "";
    int n = std::sscanf(s, "%d,%d,%d%3s", &v[0], &v[1], &v[2], tail);
    return n == 3;
}

static double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

CommandResult apply_command(Instrument& in, const std::string& text) {
    const char* t = text.c_str();
    if (text.size() != std::strlen(t)) return COMMAND_IGNORED;  // a zero inside
    if (text == "2") return COMMAND_STATUS;
    if (text == "d") { in.dose = 0; in.dose_time = 0; return COMMAND_APPLIED; }
    if (text == "e") { in.diary_count = 0; in.diary_elapsed = 0; return COMMAND_APPLIED; }
    if (text == "V") { if (in.diary_count < 9999) in.diary_count++; return COMMAND_APPLIED; }
    if (text.empty()) return COMMAND_IGNORED;
    // "Z", "l0" and "a" end a session inside the firmware: nothing observable.
    const char* arg = t + 1;
    long n;
    double v;
    int three[3];
    switch (t[0]) {
    case 'S':
        if (!parse_int(arg, n) || n < 0 || n > 4) return COMMAND_IGNORED;
        if (in.device_type == 5 && n >= 3) return COMMAND_IGNORED;  // type 5 has no alpha/beta channel
        in.mode = (int)n;
        return COMMAND_APPLIED;
    case 'Q':
        if (!parse_int(arg, n) || n < 0 || n > 1) return COMMAND_IGNORED;
        in.language = (int)n;
        return COMMAND_APPLIED;
    case 'R':
        if (!parse_int(arg, n) || n < 0 || n > 3) return COMMAND_IGNORED;
        if (in.diary_period != (int)n) in.diary_elapsed = 0;
        in.diary_period = (int)n;
        return COMMAND_APPLIED;
    case 'T': case 'C': case 'D': case 'A': case 'B': {
        if (!parse_real(arg, v)) return COMMAND_IGNORED;
        v = clamp(v, 0, 999999);
        double* target = t[0] == 'T' ? &in.scan_threshold : t[0] == 'C' ? &in.gamma_threshold
                       : t[0] == 'D' ? &in.dose_threshold : t[0] == 'A' ? &in.alpha_threshold
                                                           : &in.beta_threshold;
        *target = v;
        return COMMAND_APPLIED;
    }
    case 'P':
        if (!parse_real(arg, v)) return COMMAND_IGNORED;
        in.background_rate = clamp(v, 0, 1e7);
        return COMMAND_APPLIED;
    case 'u': case 't': {
        std::string body(arg);
        if (!body.empty() && body.back() == '\r') body.pop_back();
        if (!parse_triple(body.c_str(), three)) return COMMAND_IGNORED;
        if (t[0] == 'u') {
            if (three[0] < 0 || three[0] > 99 || three[1] < 1 || three[1] > 12 || three[2] < 1 || three[2] > 31)
                return COMMAND_IGNORED;
            model_set_date(in, three[0], three[1], three[2]);
        } else {
            if (three[0] < 0 || three[0] > 23 || three[1] < 0 || three[1] > 59 || three[2] < 0 || three[2] > 99)
                return COMMAND_IGNORED;
            model_set_time(in, three[0], three[1], three[2]);
        }
        return COMMAND_APPLIED;
    }
    default:
        return COMMAND_IGNORED;
    }
}
