// Streaming decimation of one mode's series for the chart. Pure; one thread
// per series.
#include "chart/chart_series.h"

#include "chart/civil_time.h"

#include <algorithm>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>


void chart_intervals_clear(ChartIntervals* h) { std::memset(h, 0, sizeof *h); }

static int interval_bin(int64_t s) {
    if (s < CHART_EXACT_INTERVALS) return static_cast<int>(s);
    int octave = 63 - __builtin_clzll(static_cast<unsigned long long>(s));  // >= 10
    int sub = static_cast<int>((s >> (octave - 4)) & 15);
    int bin = CHART_EXACT_INTERVALS + (octave - 10) * 16 + sub;
    return bin < CHART_INTERVAL_BINS ? bin : CHART_INTERVAL_BINS - 1;
}

// The smallest interval a bin holds.
static int64_t bin_low(int bin) {
    if (bin < CHART_EXACT_INTERVALS) return bin;
    int k = bin - CHART_EXACT_INTERVALS;
    int octave = 10 + k / 16;
    return (static_cast<int64_t>(16 + k % 16)) << (octave - 4);
}

void chart_intervals_add(ChartIntervals* h, int64_t seconds) {
    if (seconds < 0) return;
    int bin = interval_bin(seconds);
    ++h->count[bin];
    h->sum[bin] += static_cast<double>(seconds);
    ++h->total;
}

int64_t chart_intervals_median(const ChartIntervals& h) {
    if (h.total == 0) return 0;
    uint64_t want = (h.total - 1) / 2, seen = 0;
    for (int bin = 0; bin < CHART_INTERVAL_BINS; ++bin) {
        seen += h.count[bin];
        if (seen > want)
            return bin < CHART_EXACT_INTERVALS
                       ? bin
                       : static_cast<int64_t>(h.sum[bin] / static_cast<double>(h.count[bin]));
    }
    return 0;
}

double chart_intervals_sum_within(const ChartIntervals& h, int64_t limit, double beyond_each) {
    double sum = 0;
    for (int bin = 0; bin < CHART_INTERVAL_BINS; ++bin) {
        if (h.count[bin] == 0) continue;
        // Binned intervals are taken at their mean: an exact bin is exact,
        // a wide one close enough for a total.
        double mean = h.sum[bin] / static_cast<double>(h.count[bin]);
        if (bin_low(bin) > limit || mean > static_cast<double>(limit))
            sum += static_cast<double>(h.count[bin]) * beyond_each;
        else
            sum += h.sum[bin];
    }
    return sum;
}

int64_t chart_gap_limit(int64_t median_interval) {
    int64_t m = median_interval < 1 ? 1 : median_interval;
    return m * CHART_GAP_FACTOR;
}

// The lower middle of n lengths (n at most 2 CHART_GAP_AROUND + 1).
static int64_t lower_median(int64_t* v, int n) {
    std::nth_element(v, v + (n - 1) / 2, v + n);
    return v[(n - 1) / 2];
}

// Ordered arrays of n lengths: one in, one out.
static void sorted_insert(int64_t* v, int n, int64_t x) {
    int i = n;
    for (; i > 0 && v[i - 1] > x; --i) v[i] = v[i - 1];
    v[i] = x;
}

static void sorted_remove(int64_t* v, int n, int64_t x) {
    int i = 0;
    while (i < n - 1 && v[i] != x) ++i;
    for (; i < n - 1; ++i) v[i] = v[i + 1];
}

static int64_t length_of(const ChartStep& s) { return s.to - s.from; }

void chart_gap_clear(ChartGapJudge* j) {
    j->n_before = j->next_before = 0;
    j->n_waiting = j->first_waiting = 0;
}

static const ChartStep& waiting_at(const ChartGapJudge& j, int i) {
    return j.waiting[(j.first_waiting + i) % (CHART_GAP_AROUND + 1)];
}

int chart_gap_flush(ChartGapJudge* j, ChartJudged* out) {
    if (j->n_waiting == 0) return 0;
    const ChartStep& s = waiting_at(*j, 0);
    int64_t length = length_of(s);
    int nb = j->n_before, na = j->n_waiting - 1;
    int64_t mb = nb > 0 ? j->sorted_before[(nb - 1) / 2] : 0, ma = na > 0 ? j->sorted_after[(na - 1) / 2] : 0;
    // With nothing around it a step is judged against itself: no pause.
    int64_t around = nb == 0 && na == 0 ? length : std::max(mb, ma);
    out->step = s;
    out->limit = chart_gap_limit(around);
    out->pause = length > out->limit;
    out->typical = nb > 0 ? mb : na > 0 ? ma : length;
    if (j->n_before < CHART_GAP_AROUND) {
        sorted_insert(j->sorted_before, j->n_before++, length);
    } else if (j->before[j->next_before] != length) {  // at a steady period the order stays
        sorted_remove(j->sorted_before, j->n_before, j->before[j->next_before]);
        sorted_insert(j->sorted_before, j->n_before - 1, length);
    }
    j->before[j->next_before] = length;
    j->next_before = (j->next_before + 1) % CHART_GAP_AROUND;
    j->first_waiting = (j->first_waiting + 1) % (CHART_GAP_AROUND + 1);
    --j->n_waiting;
    // The new oldest waiting step is the one judged next, no longer after it.
    if (j->n_waiting > 0) sorted_remove(j->sorted_after, na, length_of(waiting_at(*j, 0)));
    return 1;
}

int chart_gap_add(ChartGapJudge* j, const ChartStep& s, ChartJudged* out) {
    if (j->n_waiting > 0) sorted_insert(j->sorted_after, j->n_waiting - 1, length_of(s));
    j->waiting[(j->first_waiting + j->n_waiting++) % (CHART_GAP_AROUND + 1)] = s;
    return j->n_waiting > CHART_GAP_AROUND ? chart_gap_flush(j, out) : 0;
}

int64_t chart_gap_typical(const ChartGapJudge& j) {
    int64_t v[2 * CHART_GAP_AROUND + 1];
    int n = j.n_before;
    std::copy(j.before, j.before + n, v);
    for (int i = 0; i < j.n_waiting; ++i) v[n++] = length_of(waiting_at(j, i));
    return n > 0 ? lower_median(v, n) : 0;
}

// A double's bits turned so that the keys sort as the values do: negative
// values reversed below the positive ones.
static uint64_t key_of(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (1ULL << 63);
}

static double value_of(uint64_t key) {
    uint64_t bits = (key >> 63) ? key & ~(1ULL << 63) : ~key;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Keys past the finite values (a coarse bin's far end) stand for the
    // largest finite one.
    if (!std::isfinite(v)) return (key >> 63) ? DBL_MAX : -DBL_MAX;
    return v;
}

// One level coarser: neighbouring bins that now share a key join.
static void join_once(ChartSketch* k) {
    size_t out = 0;
    for (size_t i = 0; i < k->bins.size(); ++i) {
        uint64_t key = k->bins[i].key >> 1;
        if (out > 0 && k->bins[out - 1].key == key)
            k->bins[out - 1].count += k->bins[i].count;
        else
            k->bins[out++] = ChartSketchBin{key, k->bins[i].count};
    }
    k->bins.resize(out);
    ++k->level;
}

// At level 63 two bins remain (the signs), so any limit of 2 or more ends it.
static void coarsen(ChartSketch* k, size_t limit) {
    while (k->bins.size() > limit && k->level < 63) join_once(k);
}

static void add_bin(ChartSketch* k, uint64_t key, uint64_t count) {
    auto at = std::lower_bound(k->bins.begin(), k->bins.end(), key,
                               [](const ChartSketchBin& b, uint64_t x) { return b.key < x; });
    if (at != k->bins.end() && at->key == key)
        at->count += count;
    else
        k->bins.insert(at, ChartSketchBin{key, count});
}

void chart_sketch_add(ChartSketch* k, double v) {
    add_bin(k, key_of(v) >> k->level, 1);
    if (k->bins.size() > static_cast<size_t>(CHART_SKETCH_BINS)) coarsen(k, CHART_SKETCH_BINS);
}

void chart_sketch_merge(ChartSketch* into, const ChartSketch& from, size_t limit) {
    if (from.bins.empty()) return;
    if (into->bins.empty()) {
        into->bins = from.bins;
        into->level = from.level;
    } else {
        while (into->level < from.level) join_once(into);
        int shift = into->level - from.level;
        for (const ChartSketchBin& b : from.bins) add_bin(into, b.key >> shift, b.count);
    }
    coarsen(into, limit);
}

// The middle of a bin: its one value at level 0, else the geometric middle
// of its ends when they share a sign (the values are spread by ratio), 0 when
// the bin holds zero.
static double bin_middle(uint64_t key, int level) {
    if (level == 0) return value_of(key);
    uint64_t low = key << level, high = low | ((1ULL << level) - 1);
    double a = value_of(low), b = value_of(high);
    if (a > 0 && b > 0) return std::sqrt(a) * std::sqrt(b);
    if (a < 0 && b < 0) return -(std::sqrt(-a) * std::sqrt(-b));
    return 0;
}

double chart_sketch_median(const ChartSketch& k, double lo, double hi) {
    uint64_t n = 0;
    for (const ChartSketchBin& b : k.bins) n += b.count;
    if (n == 0) return 0;
    uint64_t ranks[2] = {(n - 1) / 2, n / 2};
    double at[2] = {0, 0};
    uint64_t seen = 0;
    int found = 0;
    for (const ChartSketchBin& b : k.bins) {
        seen += b.count;
        while (found < 2 && ranks[found] < seen) at[found++] = bin_middle(b.key, k.level);
        if (found == 2) break;
    }
    double m = at[0] == at[1] ? at[0] : std::midpoint(at[0], at[1]);
    return m < lo ? lo : m > hi ? hi : m;
}

void chart_series_init(ChartSeries* s) {
    s->origin = 0;
    s->width = 1;
    s->base = 0;
    s->buckets.assign(CHART_BUCKETS, ChartBucket{});
    s->count = s->red_count = 0;
    s->t_min = s->t_max = 0;
    s->v_min = s->v_max = s->v_min_positive = 0;
    s->nonpositive = 0;
    s->last_t = 0;
    s->intervals = new ChartIntervals;
    chart_intervals_clear(s->intervals);
    chart_gap_clear(&s->gaps);
}

void chart_series_free(ChartSeries* s) {
    delete s->intervals;
    s->intervals = nullptr;
    s->buckets.clear();
    s->buckets.shrink_to_fit();
}

static void merge_into(ChartBucket& into, const ChartBucket& b, size_t limit) {
    if (b.count == 0) return;
    if (into.count == 0) {
        into = b;
        coarsen(&into.values, limit);
        return;
    }
    chart_sketch_merge(&into.values, b.values, limit);
    into.count += b.count;
    if (b.first_t < into.first_t) into.first_t = b.first_t;
    if (b.last_t > into.last_t) into.last_t = b.last_t;
    if (b.min_v < into.min_v) {
        into.min_v = b.min_v;
        into.min_t = b.min_t;
    }
    if (b.max_v > into.max_v) {
        into.max_v = b.max_v;
        into.max_t = b.max_t;
    }
    if (b.red > 0 && (into.red == 0 || b.red_v > into.red_v)) {
        into.red_t = b.red_t;
        into.red_v = b.red_v;
    }
    into.red += b.red;
    into.gap_limit = std::max(into.gap_limit, b.gap_limit);
    if (b.pause && (!into.pause || b.pause_t > into.pause_t)) into.pause_t = b.pause_t;
    into.pause = into.pause || b.pause;
}

static ChartBucket* bucket_at(ChartSeries* s, int64_t t) {
    int64_t idx = civil_floor_div(t - s->origin, s->width) - s->base;
    return idx >= 0 && idx < CHART_BUCKETS ? &s->buckets[idx] : nullptr;
}

// A judged step marks the buckets of its two records.
static void mark_step(ChartBucket* from, ChartBucket* to, const ChartJudged& j) {
    for (ChartBucket* b : {from, to})
        if (b != nullptr) b->gap_limit = std::max(b->gap_limit, j.limit);
    if (from != nullptr && j.pause && (!from->pause || j.step.from > from->pause_t)) {
        from->pause = true;
        from->pause_t = j.step.from;
    }
}

// Re-buckets everything at width (a multiple of the old one), so that the
// times lo..hi all fit.
static void rebucket(ChartSeries* s, int64_t width, int64_t lo) {
    std::vector<ChartBucket> old(CHART_BUCKETS, ChartBucket{});
    old.swap(s->buckets);
    int64_t old_base = s->base, old_width = s->width;
    s->width = width;
    s->base = civil_floor_div(lo - s->origin, width);
    for (int i = 0; i < CHART_BUCKETS; ++i) {
        if (old[i].count == 0) continue;
        int64_t start = s->origin + (old_base + i) * old_width;
        int64_t j = civil_floor_div(start - s->origin, width) - s->base;
        merge_into(s->buckets[j], old[i], CHART_SKETCH_BINS);
    }
}

void chart_series_add(ChartSeries* s, int64_t t, double v, bool red) {
    bool step = s->count > 0 && t >= s->last_t;
    int64_t step_from = s->last_t;
    if (s->count == 0) {
        s->origin = t;
        s->t_min = s->t_max = t;
        s->v_min = s->v_max = v;
    } else {
        chart_intervals_add(s->intervals, t - s->last_t);
    }
    s->last_t = t;
    ++s->count;
    if (red) ++s->red_count;
    if (v < s->v_min) s->v_min = v;
    if (v > s->v_max) s->v_max = v;
    if (v > 0 && (s->v_min_positive == 0 || v < s->v_min_positive)) s->v_min_positive = v;
    if (v <= 0) ++s->nonpositive;
    int64_t lo = t < s->t_min ? t : s->t_min, hi = t > s->t_max ? t : s->t_max;
    s->t_min = lo;
    s->t_max = hi;

    int64_t idx = civil_floor_div(t - s->origin, s->width) - s->base;
    if (idx < 0 || idx >= CHART_BUCKETS) {
        int64_t width = s->width;
        while (civil_floor_div(hi - s->origin, width) - civil_floor_div(lo - s->origin, width) >= CHART_BUCKETS)
            width *= 2;
        rebucket(s, width, lo);
        idx = civil_floor_div(t - s->origin, s->width) - s->base;
    }
    ChartBucket& b = s->buckets[idx];
    if (b.count == 0) {
        b.count = 1;
        b.first_t = b.last_t = b.min_t = b.max_t = t;
        b.min_v = b.max_v = v;
        b.red = 0;
        b.red_t = t;
        b.red_v = v;
        b.gap_limit = 0;
        b.pause = false;
        b.pause_t = t;
    } else {
        ++b.count;
        if (t < b.first_t) b.first_t = t;
        if (t > b.last_t) b.last_t = t;
        if (v < b.min_v) {
            b.min_v = v;
            b.min_t = t;
        }
        if (v > b.max_v) {
            b.max_v = v;
            b.max_t = t;
        }
    }
    if (red) {
        if (b.red == 0 || v > b.red_v) {
            b.red_t = t;
            b.red_v = v;
        }
        ++b.red;
    }
    chart_sketch_add(&b.values, v);
    ChartJudged j;
    // The buckets cover every time seen, so both ends of a step have one.
    if (step && chart_gap_add(&s->gaps, ChartStep{step_from, t, false}, &j) == 1)
        mark_step(bucket_at(s, j.step.from), bucket_at(s, j.step.to), j);
}

ChartPlot chart_series_plot(const ChartSeries& s, int64_t t0, int64_t t1, int columns) {
    ChartPlot plot;
    if (s.count == 0 || columns < 1) return plot;
    // A pixel column keeps what its buckets keep: the extremes, the values'
    // histogram and the highest red record.
    std::vector<ChartBucket> col(columns, ChartBucket{});
    double span = t1 > t0 ? static_cast<double>(t1 - t0) : 1;
    std::vector<int> column_of(CHART_BUCKETS, -1);
    for (int i = 0; i < CHART_BUCKETS; ++i) {
        const ChartBucket& b = s.buckets[i];
        if (b.count == 0 || b.last_t < t0 || b.first_t > t1) continue;
        double x = static_cast<double>(b.first_t - t0) / span * columns;
        int c = x < 0 ? 0 : x >= columns ? columns - 1 : static_cast<int>(x);
        merge_into(col[c], b, SIZE_MAX);
        column_of[i] = c;
    }
    // The last steps still wait for their judgement: judged here on what came.
    ChartGapJudge late = s.gaps;
    ChartJudged j;
    auto column_at = [&](int64_t t) -> ChartBucket* {
        int64_t idx = civil_floor_div(t - s.origin, s.width) - s.base;
        if (idx < 0 || idx >= CHART_BUCKETS || column_of[idx] < 0) return nullptr;
        return &col[column_of[idx]];
    };
    while (chart_gap_flush(&late, &j) == 1) mark_step(column_at(j.step.from), column_at(j.step.to), j);
    // A run breaks where a pause starts at a column's last record, and
    // between columns further apart than the steps around them allow (the
    // clock set back leaves records side by side that no step joins).
    const ChartBucket* prev = nullptr;
    for (const ChartBucket& k : col) {
        if (k.count == 0) continue;
        if (prev == nullptr || (prev->pause && prev->pause_t == prev->last_t) ||
            k.first_t - prev->last_t > std::max(prev->gap_limit, k.gap_limit))
            plot.runs.emplace_back();
        int64_t mid = k.first_t + (k.last_t - k.first_t) / 2;
        plot.runs.back().push_back(ChartColumn{
            mid, k.min_v, chart_sketch_median(k.values, k.min_v, k.max_v), k.max_v, k.count});
        if (k.red > 0) plot.red.push_back(ChartPoint{k.red_t, k.red_v});
        prev = &k;
    }
    return plot;
}
