// Civil time: a local date and time without a zone (as a diary row and the
// PC's clock give it) as a count of seconds since 1970-01-01 00:00:00 of the
// same calendar, and back; its ISO texts. The chart's axes, the time
// filters and the live service count time this way. Pure; any thread.
#pragma once
#include <cstdint>
#include <string>

// A local date and time as a diary row writes it. The diary keeps no zone,
// so the count is of the same wall clock: a day is always 86400 s.
struct CivilTime { int64_t year; int month, day, hour, minute, second; };
// The days of month m (1 to 12) of year y, proleptic Gregorian (any year).
int civil_days_in_month(int64_t y, int m);
// a / b rounded down, for times before 1970 as after (b not 0).
int64_t civil_floor_div(int64_t a, int64_t b);
// Days since 1970-01-01 of a proleptic Gregorian date (negative before it),
// and the date of such a day.
int64_t civil_days_from_date(int64_t y, int m, int d);
void civil_date_from_days(int64_t z, int64_t* y, int* m, int* d);
int64_t civil_seconds(const CivilTime& c);
CivilTime civil_from_seconds(int64_t t);
// "2026-12-22", "2026-12-22T08:11", "2026-12-22T08:11:52" (a blank may stand
// for the T). 0 when read into *out, 1 when text is not such a time.
int civil_parse_time(const char* text, int64_t* out);
// "2026-12-22T08:11:52".
std::string civil_format_time(int64_t t);
