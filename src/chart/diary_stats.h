// The figures of a diary's report, gathered row by row in bounded memory:
// the instruments, the time span, and per mode the records, minimum,
// maximum (and when), mean, median and 95th percentile, the time recorded
// over threshold and the rises into it, the same per calendar day, and for
// Dose the dose accumulated over the rows.
// Pure; one thread per DiaryStats.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chart/chart_series.h"

// Values kept for their order statistics in at most max_bins bins. A bin is
// first one exact value; when there are more distinct values than bins, the
// bins widen (a bin then holds the values that agree in their leading bits,
// a relative width of 2^-(52-shift)), each keeping its lowest and highest
// value and how many of each, so a rank that falls on them is still exact.
struct DiaryValueBin {
    uint64_t count, n_lo, n_hi;  // n_lo == n_hi == count when lo == hi
    double lo, hi;
};
struct DiaryValueSlot {
    uint64_t key;  // the value's ordered bits >> shift
    DiaryValueBin bin;  // count 0: the slot is free
};
struct DiaryValueSketch {
    std::vector<DiaryValueSlot> slots;  // open addressing, a power of two, at most half used
    size_t used;                        // bins
    int shift;
    size_t max_bins;
    uint64_t count;
};
void diary_sketch_init(DiaryValueSketch* s, size_t max_bins);
void diary_sketch_add(DiaryValueSketch* s, double v);  // v finite
// An order statistic: exact, or within error (absolute) of the true one.
struct DiaryQuantile {
    bool have;  // false for an empty sketch
    double value;
    bool exact;
    double error;
};
// The median (the middle value, the mean of the two middle ones for an even
// count) and the 95th percentile (nearest rank: the smallest value that at
// least 95 % of the values do not exceed).
void diary_sketch_figures(const DiaryValueSketch& s, DiaryQuantile* median, DiaryQuantile* p95);

// A table holds at most twice its bins in 48-byte slots: 3 MB for a mode's
// values, 96 KB for a listed day's (ordinary diaries use a small part).
constexpr size_t DIARY_STATS_MODE_BINS = 32768;
constexpr size_t DIARY_STATS_DAY_BINS = 1024;
// Days listed per mode; rows of later (or earlier) days beyond this are
// counted in the mode's totals but not listed.
constexpr size_t DIARY_STATS_MAX_DAYS = 400;
constexpr int64_t DIARY_SECONDS_PER_DAY = 86400;

struct DiaryDayStats {
    uint64_t records, valued;
    double min, max;
    DiaryValueSketch values;
    double over;  // seconds of red time on the day
};

struct DiaryModeStats {
    uint64_t records;     // rows of the mode
    uint64_t valued;      // of them, with a numeric value
    double min, max, mean;
    int decimals;         // the most decimals a value has (7: more than 6, or too large to tell)
    bool have_max_t;      // a dated row holds the maximum
    int64_t max_t;        // the first dated one
    uint64_t red;         // rows over threshold
    uint64_t crossings;   // red rows whose previous row of the mode was not red (or none)
    bool have_prev, prev_red;
    int64_t prev_t;
    int64_t last_day;             // the day of the last dated row, and its figures
    DiaryDayStats* last_day_stats;  // (null before it)
    ChartGapJudge gaps;   // intervals to the next row of the mode, judged for pauses
    DiaryValueSketch values;
    std::map<int64_t, DiaryDayStats> days;  // by day number (local seconds / 86400)
    DiaryDayStats other;                    // the days beyond DIARY_STATS_MAX_DAYS
    uint64_t other_days;
};

// Dose rows in the diary's order: each holds the instrument's accumulated
// dose (µSv) and the time it was accumulated over (whole minutes), both
// since the last clearing of the dose.
struct DiaryDoseRun {
    uint64_t rows;                // Dose rows with a dose and its minutes
    uint64_t pairs;               // consecutive ones of the same instrument
    double accumulated;           // µSv, over those pairs
    uint64_t clearings;           // the dose or its minutes went down
    uint64_t instrument_changes;  // the next row came from another instrument
    uint64_t doubtful;            // the minutes rose clearly less than the clock
    bool have_prev;
    double prev_dose, prev_minutes;
    bool prev_dated;
    int64_t prev_t;
    std::string prev_instrument;
};

constexpr size_t DIARY_STATS_MAX_INSTRUMENTS = 50;
struct DiaryStats {
    DiaryModeStats mode[5];
    DiaryDoseRun dose;
    uint64_t total;           // every record row
    uint64_t unknown_mode;    // rows naming no known mode
    uint64_t undated;         // rows whose date or time is not a real one
    bool have_time;
    int64_t t_min, t_max;
    std::vector<std::string> instruments;  // distinct, first ones kept
    uint64_t more_instruments;             // distinct ones beyond those
};
void diary_stats_init(DiaryStats* s);
void diary_stats_free(DiaryStats* s);
// A description row's text (UTF-8).
void diary_stats_instrument(DiaryStats* s, const std::string& text);
// One record row. mode -1 (or beyond 4) for a row naming no known mode;
// have_time false when its date is not a real one.
void diary_stats_add(DiaryStats* s, int mode, bool have_time, int64_t t, bool have_value,
                     double v, bool red);
// A Dose row's dose (µSv) and minutes, in the diary's order, with the
// instrument in force.
void diary_stats_dose(DiaryStats* s, bool have_time, int64_t t, double dose, double minutes,
                      std::string_view instrument);

// After the last row: judges the intervals still waiting for the ones
// after them. Before the figures below.
void diary_stats_finish(DiaryStats* s);

// Time over threshold of a mode, in seconds: each red row stands until the
// next row of its mode; when that comes only after a pause in recording
// (chart_gap_add's rule) or never, for the median interval before it
// instead. The sum of the days' figures.
double diary_stats_over_seconds(const DiaryModeStats& m);

// One listed day of a mode.
struct DiaryDayFigures {
    int64_t day;  // day number: its midnight is day * 86400
    uint64_t records;
    bool have_value;
    double min, max;
    DiaryQuantile median;
    double over_seconds;  // of the red time, the part on this day
};
// The listed days in date order.
std::vector<DiaryDayFigures> diary_stats_days(const DiaryModeStats& m);
