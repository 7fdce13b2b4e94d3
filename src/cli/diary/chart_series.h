// One mode's values over time, gathered row by row in bounded memory for the
// chart: a fixed number of time buckets whose width doubles whenever the
// values outgrow them (each keeps its minimum and maximum, so no spike is
// lost), the intervals between records for the gap rule, and the reduction
// to at most two points per pixel column. Pure; one thread per series.
#pragma once
#include <cstdint>
#include <vector>

// Intervals between consecutive records, in whole seconds: exact below 1024 s,
// in 1/16-octave bins above. Each bin keeps its count and its sum.
constexpr int CHART_EXACT_INTERVALS = 1024;
constexpr int CHART_INTERVAL_BINS = CHART_EXACT_INTERVALS + 16 * 64;
struct ChartIntervals {
    uint64_t count[CHART_INTERVAL_BINS];
    double sum[CHART_INTERVAL_BINS];
    uint64_t total;
};
void chart_intervals_clear(ChartIntervals* h);
void chart_intervals_add(ChartIntervals* h, int64_t seconds);
// The median interval (the lower middle one); 0 when there is none.
int64_t chart_intervals_median(const ChartIntervals& h);
// The sum of the intervals of at most limit seconds, plus beyond_each for
// every longer one.
double chart_intervals_sum_within(const ChartIntervals& h, int64_t limit, double beyond_each);

// A gap in recording: two consecutive records further apart than this many
// times the median interval between records (and at least GAP_FACTOR s).
constexpr int64_t CHART_GAP_FACTOR = 5;
int64_t chart_gap_limit(int64_t median_interval);

constexpr int CHART_BUCKETS = 4096;
struct ChartBucket {
    uint64_t count;
    int64_t first_t, last_t;  // earliest and latest time in the bucket
    int64_t min_t, max_t;     // when the minimum and the maximum were recorded
    double min_v, max_v;
    uint64_t red;             // records over threshold
    int64_t red_t;            // the highest of them: time and value
    double red_v;
};

struct ChartSeries {
    // Bucket i covers [origin + (base + i) * width, ... + width).
    int64_t origin, width, base;
    std::vector<ChartBucket> buckets;
    uint64_t count, red_count;
    int64_t t_min, t_max;
    double v_min, v_max, v_min_positive;  // v_min_positive 0 when none
    uint64_t nonpositive;
    int64_t last_t;  // previous record's time, for the intervals
    ChartIntervals* intervals;
};
void chart_series_init(ChartSeries* s);
void chart_series_free(ChartSeries* s);
// One record: t from chart_civil_seconds, v finite.
void chart_series_add(ChartSeries* s, int64_t t, double v, bool red);

// What a chart draws, reduced to pixel columns of [t0, t1].
struct ChartPoint { int64_t t; double v; };
struct ChartPlot {
    std::vector<std::vector<ChartPoint>> lines;  // each unbroken run of the line
    std::vector<ChartPoint> red;                 // one marker per column holding red records
};
ChartPlot chart_series_plot(const ChartSeries& s, int64_t t0, int64_t t1, int columns);
