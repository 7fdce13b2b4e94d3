// The chart's axes: the diary's zone-less local time as a count of seconds,
// readable date/time ticks, value ticks on a linear or logarithmic scale and
// the choice between the two. Pure; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A local date and time as a diary row writes it. The diary keeps no zone,
// so the count is of the same wall clock: a day is always 86400 s.
struct ChartCivil { int64_t year; int month, day, hour, minute, second; };
// The days of month m (1 to 12) of year y, proleptic Gregorian (any year).
int chart_days_in_month(int64_t y, int m);
// a / b rounded down, for times before 1970 as after (b not 0).
int64_t chart_floor_div(int64_t a, int64_t b);
int64_t chart_civil_seconds(const ChartCivil& c);
ChartCivil chart_civil_from_seconds(int64_t t);
// "2026-12-22", "2026-12-22T08:11", "2026-12-22T08:11:52" (a blank may stand
// for the T). 0 when read into *out, 1 when text is not such a time.
int chart_parse_time(const char* text, int64_t* out);
// "2026-12-22T08:11:52".
std::string chart_format_time(int64_t t);

struct ChartTick {
    double at;           // seconds (time axis) or value (value axis)
    std::string label;   // first line
    std::string label2;  // second line (the date under a time of day), may be empty
};
// Ticks at round local times inside [t0, t1], at most max_ticks of them:
// steps from 1 s through minutes, hours, days, weeks (from Monday), months
// and years. Times of day carry the date as a second line on the first tick
// and wherever the date changes.
std::vector<ChartTick> chart_time_ticks(int64_t t0, int64_t t1, int max_ticks);

// The values a chart shows: its lowest, its highest, its lowest above zero.
struct ChartValueRange {
    double lo, hi;
    double lo_positive;  // 0 when no value is above zero
};
// Logarithmic when the positive values span more than two decades.
bool chart_wants_log(const ChartValueRange& r);
// The axis ends: round numbers around the values (whole decades when log).
// A single value gets room around it. Never an empty range.
void chart_axis_bounds(const ChartValueRange& r, bool log, double* lo, double* hi);
// Ticks on [lo, hi] (ends from chart_axis_bounds): 1-2-5 steps, or decades
// (every k-th decade when there are too many), at most max_ticks. Every tick
// of an axis in one style: plain decimals while every tick is below
// 10^(CHART_PLAIN_HIGHEST + 1) and a multiple of 10^CHART_PLAIN_LOWEST
// ("0.001" ... "10000", "25000"), else powers of ten ("10⁻³", "10⁶"; on a linear axis with the largest
// tick's power: "0", "5×10⁵", "1×10⁶", "1.5×10⁶").
constexpr int CHART_PLAIN_LOWEST = -3, CHART_PLAIN_HIGHEST = 4;
std::vector<ChartTick> chart_value_ticks(double lo, double hi, bool log, int max_ticks);
// The labels of linear ticks n[i] * 10^exp in that one style.
std::vector<std::string> chart_value_labels(const std::vector<int64_t>& n, int exp);
// A number as a tick or a table shows it: at most 6 significant digits, no
// trailing zeros ("0.3", "1500", "2.5e-07").
std::string chart_format_number(double v);
