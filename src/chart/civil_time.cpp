// Civil (zone-less local) dates and times as counts of seconds, and their
// ISO texts. Pure; any thread.
#include "chart/civil_time.h"

#include <cstdio>

// Converts between calendar dates and second counts by integer arithmetic alone, with years that
// start in March so that a leap day comes last. Parsing checks each field before it counts days,
// and formatting goes back through the same day count. Both directions round down through this
// division, so -1 / 86400 gives day -1 and not day 0.
int64_t civil_floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int civil_days_in_month(int64_t y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

int64_t civil_days_from_date(int64_t y, int m, int d) {
    y -= m <= 2;
    int64_t era = civil_floor_div(y, 400);
    int64_t yoe = y - era * 400;
    // Days since 1 March, from 0: April gives (153 * 1 + 2) / 5 = 31, the length of March.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_date_from_days(int64_t z, int64_t* y, int* m, int* d) {
    z += 719468;
    int64_t era = civil_floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    // The corrections take out the leap days, so the quotient stays within 0 to 399: the last day,
    // 146096, gives (146096 - 100 + 4 - 1) / 365 = 399.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

int64_t civil_seconds(const CivilTime& c) {
    return civil_days_from_date(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 +
           c.second;
}

CivilTime civil_from_seconds(int64_t t) {
    CivilTime c{};
    int64_t days = civil_floor_div(t, 86400);
    // Between 0 and 86399 even before 1970: t = -1 gives day -1 and rest 86399, which is 23:59:59.
    int64_t rest = t - days * 86400;
    civil_date_from_days(days, &c.year, &c.month, &c.day);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.second = static_cast<int>(rest % 60);
    return c;
}

static bool read_digits(const char*& p, int count, int* out) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p++ - '0');
    }
    *out = v;
    return true;
}

int civil_parse_time(const char* text, int64_t* out) {
    const char* p = text;
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!read_digits(p, 4, &y) || *p++ != '-' || !read_digits(p, 2, &mo) || *p++ != '-' ||
        !read_digits(p, 2, &d))
        return 1;
    if (*p == 'T' || *p == ' ') {
        ++p;
        if (!read_digits(p, 2, &h) || *p++ != ':' || !read_digits(p, 2, &mi)) return 1;
        if (*p == ':') {
            ++p;
            if (!read_digits(p, 2, &s)) return 1;
        }
    }
    if (*p != '\0') return 1;
    // The month is tested before the day, because civil_days_in_month indexes its table with it
    // unchecked.
    if (mo < 1 || mo > 12 || d < 1 || d > civil_days_in_month(y, mo) || h > 23 || mi > 59 || s > 59)
        return 1;
    *out = civil_seconds(CivilTime{y, mo, d, h, mi, s});
    return 0;
}

std::string civil_format_time(int64_t t) {
    CivilTime c = civil_from_seconds(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}
