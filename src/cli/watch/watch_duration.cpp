// watch's --for text to seconds. Pure; any thread.
#include "cli/watch/watch_duration.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int watch_parse_duration(const char* text, double* seconds) {
    if (!text || !*text || *text == ' ' || *text == '+' || *text == '-') return 1;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v) || v <= 0) return 1;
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
