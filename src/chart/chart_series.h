// One mode's values over time, gathered row by row in bounded memory for the
// chart: a fixed number of time buckets whose width doubles whenever the
// values outgrow them (each keeps its minimum and maximum, so no spike is
// lost, and a small histogram of its values for the median), the intervals
// between records and the pauses judged from them, and the reduction to one column of
// minimum, median and maximum per pixel. Pure; one thread per series.
#pragma once
#include <cstddef>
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
// times the usual interval around them (and at least GAP_FACTOR s).
constexpr int64_t CHART_GAP_FACTOR = 5;
int64_t chart_gap_limit(int64_t median_interval);

// Pauses judged from the steps around each one: a step between consecutive
// records is a pause when it is longer than chart_gap_limit of the larger of
// the median (the lower middle) of the CHART_GAP_AROUND steps before it and
// that of the ones after it, so that a change of the recording period is no
// pause. A step waits until CHART_GAP_AROUND steps follow it (or the end).
constexpr int CHART_GAP_AROUND = 8;
struct ChartStep { int64_t from, to; bool red; };
struct ChartJudged {
    ChartStep step;
    bool pause;
    int64_t limit;    // longer steps were pauses here
    int64_t typical;  // the median of the steps before it, else of those after
};
struct ChartGapJudge {
    int64_t before[CHART_GAP_AROUND];  // the lengths of the last steps judged, a ring
    int n_before, next_before;
    ChartStep waiting[CHART_GAP_AROUND + 1];  // a ring, the oldest at first_waiting
    int n_waiting, first_waiting;
    // The same lengths in order, kept as steps come and go (no sort per step):
    // those of before, and those of the waiting steps after the oldest.
    int64_t sorted_before[CHART_GAP_AROUND], sorted_after[CHART_GAP_AROUND];
};
void chart_gap_clear(ChartGapJudge* j);
// Adds a step (to >= from); 1 with *out when the oldest waiting one is judged.
int chart_gap_add(ChartGapJudge* j, const ChartStep& s, ChartJudged* out);
// Judges the oldest waiting step on what follows it so far: 1 with *out,
// 0 when none waits.
int chart_gap_flush(ChartGapJudge* j, ChartJudged* out);
// The median of the latest steps (judged or waiting); 0 before any.
int64_t chart_gap_typical(const ChartGapJudge& j);

// The values of a bucket or a pixel column for their median, in at most
// CHART_SKETCH_BINS bins. A value's key is its double's bits in the order of
// the values; a bin holds the keys that agree above their lowest `level`
// bits. Level 0 is every distinct value exactly; when there are more bins
// than the limit the level rises until they fit, so each bin stays as narrow
// as the limit allows, and two sketches merge at the coarser of their levels.
// Accuracy: exact (the mean of the two middle values for an even count) while
// at most CHART_SKETCH_BINS distinct values meet; beyond, a bin at level
// r <= 52 spans at most 2^(r-52) of its value's power of two, and the median
// is taken at the middle of its bin (clamped to the values' extremes): a
// relative error of at most 2^(r-53). With B = CHART_SKETCH_BINS and values
// spread over a factor F the level is the lowest that fits, which bounds
// that error by (1 + log2 F) / (B - 1): 3.2 % for values within a factor of
// two, 7 % within a factor of ten, whatever the count (less in practice: a
// diary's values crowd around their median, and the bound counts every bin
// of each power of two as used). Memory: at most 16 B bytes per bucket.
constexpr int CHART_SKETCH_BINS = 64;
struct ChartSketchBin { uint64_t key, count; };
struct ChartSketch {
    std::vector<ChartSketchBin> bins;  // ascending keys
    int level;
};
void chart_sketch_add(ChartSketch* k, double v);
// Adds from into into; limit bins kept (columns, which live only while
// drawing, merge without one).
void chart_sketch_merge(ChartSketch* into, const ChartSketch& from, size_t limit);
// The median of the values added; lo and hi their extremes (it never leaves
// them). 0 for no values.
double chart_sketch_median(const ChartSketch& k, double lo, double hi);

constexpr int CHART_BUCKETS = 4096;
struct ChartBucket {
    uint64_t count;
    int64_t first_t, last_t;  // earliest and latest time in the bucket
    int64_t min_t, max_t;     // when the minimum and the maximum were recorded
    double min_v, max_v;
    uint64_t red;             // records over threshold
    int64_t red_t;            // the highest of them: time and value
    double red_v;
    ChartSketch values;
    int64_t gap_limit;        // the largest pause limit of the steps from or to its records
    bool pause;               // a pause starts at one of its records: the latest at pause_t
    int64_t pause_t;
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
    ChartGapJudge gaps;
};
void chart_series_init(ChartSeries* s);
void chart_series_free(ChartSeries* s);
// One record: t from civil_seconds, v finite.
void chart_series_add(ChartSeries* s, int64_t t, double v, bool red);

// What a chart draws, reduced to pixel columns of [t0, t1]: per column with
// records, their extremes (the band) and their median (the line), placed at
// the middle of the column's records' times.
struct ChartPoint { int64_t t; double v; };
struct ChartColumn {
    int64_t t;
    double lo, median, hi;
    uint64_t count;
};
struct ChartPlot {
    std::vector<std::vector<ChartColumn>> runs;  // each unbroken run, gaps between
    std::vector<ChartPoint> red;                 // one marker per column holding red records
};
ChartPlot chart_series_plot(const ChartSeries& s, int64_t t0, int64_t t1, int columns);
