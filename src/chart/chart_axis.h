// The chart's axes: readable date/time ticks over civil time (civil_time.h),
// value ticks on a linear or logarithmic scale and the choice between the
// two. Pure; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "chart/civil_time.h"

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
