// The panel's small texts. Pure; any thread.
#include "present/panel_text.h"

#include <cstdio>

namespace {

// Whole seconds of a time in seconds, truncated toward zero; a negative
// time or one that is not a number counts as 0, a huge one as the largest
// count a 32-bit number holds.
unsigned whole_seconds(double t) {
    if (!(t > 0.0)) return 0;
    if (t >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned>(t);
}

}  // namespace

void panel_disp_text(char* out, std::size_t size, const char* prefix, double stat_error) {
    std::snprintf(out, size, "%s%0.0f%%", prefix, stat_error);
}

void panel_time_text(char* out, std::size_t size, const char* prefix, double dose_time) {
    unsigned t = whole_seconds(dose_time);
    std::snprintf(out, size, "%s%02u:%02u:%02u", prefix, t / 3600, (t / 60) % 60, t % 60);
}

void panel_clock_text(char* out, std::size_t size, double dose_time) {
    unsigned t = whole_seconds(dose_time);
    std::snprintf(out, size, "%02u:%02u:%02u", t / 3600, (t / 60) % 60, t % 60);
}

std::string panel_trimmed(const char* text) {
    std::string s = text;
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}
