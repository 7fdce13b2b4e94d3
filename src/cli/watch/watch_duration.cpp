// watch's --for and --every texts to seconds. Pure; any thread.
#include "cli/watch/watch_duration.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// A plain decimal number at the start of text: digits with an optional
// point and fraction, an optional exponent; no blank, sign, hexadecimal,
// "nan" or "inf". *end is set after it. A number too big for a double reads
// as infinity; one too small but not zero ("0." and 330 zeros and "1") as
// the smallest double above zero, which is what it is to within a hair,
// rather than as zero, which it is not. 0 read; 1 no such number.
static int read_plain_number(const char* text, const char** end, double* v) {
    const char* p = text;
    bool digits = false, nonzero = false;
    for (; *p >= '0' && *p <= '9'; ++p) digits = true, nonzero = nonzero || *p != '0';
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) digits = true, nonzero = nonzero || *p != '0';
    if (!digits) return 1;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q < '0' || *q > '9') return 1;
        while (*q >= '0' && *q <= '9') ++q;
        p = q;
    }
    // The program keeps the "C" locale: the point is the decimal separator.
    errno = 0;
    double value = std::strtod(text, nullptr);
    if (errno == ERANGE && value == 0 && nonzero) value = std::numeric_limits<double>::denorm_min();
    *v = value;
    *end = p;
    return 0;
}

int watch_parse_duration(const char* text, double* seconds) {
    if (!text) return 1;
    const char* end = nullptr;
    double v = 0;
    if (read_plain_number(text, &end, &v) != 0 || !std::isfinite(v) || v <= 0) return 1;
    double scale;
    if (*end == '\0' || std::strcmp(end, "s") == 0) scale = 1;
    else if (std::strcmp(end, "m") == 0) scale = 60;
    else if (std::strcmp(end, "h") == 0) scale = 3600;
    else if (std::strcmp(end, "d") == 0) scale = 86400;
    else return 1;
    if (!(v * scale <= WATCH_DURATION_MAX)) return 1;
    *seconds = v * scale;
    return 0;
}

int watch_parse_every(const char* text, double* seconds) {
    if (!text) return 1;
    const char* end = nullptr;
    double v = 0;
    if (read_plain_number(text, &end, &v) != 0 || *end != '\0' || !(v >= 0 && v <= WATCH_EVERY_MAX)) return 1;
    *seconds = v;
    return 0;
}
