// Local civil times of the live API, to and from their ISO text. Pure; any
// thread.
#include "cli/watch/live_time.h"

#include <cstdio>

#include "chart/civil_time.h"

int64_t live_civil_seconds(const plat::LocalTime& t) {
    return civil_seconds(CivilTime{t.year, t.month, t.day, t.hour, t.minute, t.second});
}

void live_iso_text(int64_t civil, char* out) {
    CivilTime c = civil_from_seconds(civil);
    if (c.year < 0 || c.year > 9999) c.year = 0;  // outside what four digits hold; never from a real clock
    std::snprintf(out, LIVE_ISO_SIZE, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
}

int live_parse_iso(std::string_view s, int64_t* civil) {
    // Exactly the seconds' form: the shorter ones civil_parse_time takes too
    // are not the API's.
    if (s.size() != 19) return 1;
    char text[20];
    s.copy(text, 19);
    text[19] = '\0';
    return civil_parse_time(text, civil);
}
