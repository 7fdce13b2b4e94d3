// The figures of a diary's report, gathered row by row in bounded memory:
// the instruments, the time span, and per mode the records, minimum, maximum,
// mean, the time recorded over threshold and the crossings into it.
// Pure; one thread per DiaryStats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/diary/chart_series.h"

struct DiaryModeStats {
    uint64_t records;     // rows of the mode
    uint64_t valued;      // of them, with a numeric value
    double min, max, mean;
    uint64_t red;         // rows over threshold
    uint64_t crossings;   // red rows whose previous row of the mode was not red (or none)
    bool have_prev, prev_red;
    int64_t prev_t;
    ChartIntervals* all;  // intervals to the next row of the mode
    ChartIntervals* red_intervals;  // the same, from red rows only
};

constexpr size_t DIARY_STATS_MAX_INSTRUMENTS = 50;
struct DiaryStats {
    DiaryModeStats mode[5];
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
// Time over threshold of a mode, in seconds: each red row stands until the
// next row of its mode; when that comes only after a gap in recording (or
// never), for one median interval instead.
double diary_stats_over_seconds(const DiaryModeStats& m);
