// The report's figures. Pure; one thread per DiaryStats.
#include "chart/diary_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "chart/civil_time.h"

// The bits of a double as an unsigned number in the values' order (for
// every value but NaN): negatives flipped whole, positives above them.
static uint64_t ordered_bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b >> 63) != 0 ? ~b : (b | (uint64_t{1} << 63));
}

void diary_sketch_init(DiaryValueSketch* s, size_t max_bins) {
    s->slots.assign(16, DiaryValueSlot{});
    s->used = 0;
    s->shift = 0;
    s->max_bins = max_bins < 2 ? 2 : max_bins;
    s->count = 0;
}

static size_t slot_of(const std::vector<DiaryValueSlot>& slots, uint64_t key) {
    size_t mask = slots.size() - 1;
    // The product's top bits, which every bit of the key reaches: values
    // of few significant bits (whole counts) differ only in a key's high
    // bits, and would all share one slot by the low ones.
    int bits = std::countr_zero(slots.size());
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits)) & mask;
    while (slots[i].bin.count != 0 && slots[i].key != key) i = (i + 1) & mask;
    return i;
}

// The bin for key, a free one (count 0) when new.
static DiaryValueBin* bin_for(DiaryValueSketch* s, uint64_t key) {
    size_t i = slot_of(s->slots, key);
    if (s->slots[i].bin.count != 0) return &s->slots[i].bin;
    if (2 * (s->used + 1) > s->slots.size()) {
        std::vector<DiaryValueSlot> bigger(2 * s->slots.size(), DiaryValueSlot{});
        for (const DiaryValueSlot& old : s->slots)
            if (old.bin.count != 0) bigger[slot_of(bigger, old.key)] = old;
        s->slots.swap(bigger);
        i = slot_of(s->slots, key);
    }
    s->slots[i].key = key;
    ++s->used;
    return &s->slots[i].bin;
}

static void bin_add(DiaryValueBin* b, double v) {
    if (b->count == 0) {
        *b = DiaryValueBin{1, 1, 1, v, v};
        return;
    }
    ++b->count;
    if (b->lo == b->hi) {
        if (v == b->lo) {
            ++b->n_lo;
            ++b->n_hi;
        } else if (v < b->lo) {
            b->n_hi = b->count - 1;
            b->lo = v;
            b->n_lo = 1;
        } else {
            b->n_lo = b->count - 1;
            b->hi = v;
            b->n_hi = 1;
        }
        return;
    }
    if (v == b->lo) ++b->n_lo;
    else if (v == b->hi) ++b->n_hi;
    else if (v < b->lo) { b->lo = v; b->n_lo = 1; }
    else if (v > b->hi) { b->hi = v; b->n_hi = 1; }
    // A value between lo and hi only adds to the bin's middle.
}

// Two bins into one; a holds the lower values.
static DiaryValueBin bin_join(const DiaryValueBin& a, const DiaryValueBin& b) {
    return DiaryValueBin{a.count + b.count, a.n_lo, b.n_hi, a.lo, b.hi};
}

// Halves the resolution until the bins are at most half the limit, so that
// widening stays rare. The table keeps its size.
static void sketch_widen(DiaryValueSketch* s) {
    while (s->used > s->max_bins / 2 && s->shift < 63) {
        ++s->shift;
        std::vector<DiaryValueSlot> old;
        old.swap(s->slots);
        s->slots.assign(old.size(), DiaryValueSlot{});
        s->used = 0;
        for (const DiaryValueSlot& o : old) {
            if (o.bin.count == 0) continue;
            DiaryValueBin* w = bin_for(s, o.key >> 1);
            if (w->count == 0) *w = o.bin;
            else if (o.bin.lo > w->hi) *w = bin_join(*w, o.bin);
            else *w = bin_join(o.bin, *w);
        }
    }
}

void diary_sketch_add(DiaryValueSketch* s, double v) {
    if (v == 0) v = 0;  // -0 and 0 are one value
    uint64_t bits = ordered_bits(v);
    ++s->count;
    DiaryValueSlot& slot = s->slots[slot_of(s->slots, bits >> s->shift)];
    if (slot.bin.count != 0) {
        bin_add(&slot.bin, v);
        return;
    }
    // A new bin beyond the limit widens the others first, so the table
    // never grows past twice the limit.
    if (s->used >= s->max_bins) sketch_widen(s);
    bin_add(bin_for(s, bits >> s->shift), v);
}

static DiaryQuantile at_rank(const std::vector<const DiaryValueBin*>& sorted, uint64_t k) {
    uint64_t seen = 0;
    for (const DiaryValueBin* b : sorted) {
        if (seen + b->count < k) {
            seen += b->count;
            continue;
        }
        uint64_t r = k - seen;
        if (b->lo == b->hi || r <= b->n_lo) return DiaryQuantile{true, b->lo, true, 0};
        if (r > b->count - b->n_hi) return DiaryQuantile{true, b->hi, true, 0};
        // Somewhere strictly between the bin's ends: spread evenly.
        double f = static_cast<double>(r - b->n_lo) /
                   static_cast<double>(b->count - b->n_lo - b->n_hi + 1);
        double v = b->lo * (1 - f) + b->hi * f;
        return DiaryQuantile{true, v, false, std::max(v - b->lo, b->hi - v)};
    }
    return DiaryQuantile{false, 0, true, 0};
}

void diary_sketch_figures(const DiaryValueSketch& s, DiaryQuantile* median, DiaryQuantile* p95) {
    *median = *p95 = DiaryQuantile{false, 0, true, 0};
    uint64_t n = s.count;
    if (n == 0) return;
    std::vector<std::pair<uint64_t, const DiaryValueBin*>> keyed;
    keyed.reserve(s.used);
    for (const DiaryValueSlot& slot : s.slots)
        if (slot.bin.count != 0) keyed.emplace_back(slot.key, &slot.bin);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const DiaryValueBin*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& kb : keyed) sorted.push_back(kb.second);
    if (n % 2 == 1) {
        *median = at_rank(sorted, (n + 1) / 2);
    } else {
        DiaryQuantile a = at_rank(sorted, n / 2), b = at_rank(sorted, n / 2 + 1);
        // Halves first: the mean of two values near the top of double stays finite.
        *median = DiaryQuantile{true, a.value / 2 + b.value / 2, a.exact && b.exact,
                                a.error / 2 + b.error / 2};
    }
    // ceil(0.95 n) without overflow.
    *p95 = at_rank(sorted, n - n / 20);
}

static void day_init(DiaryDayStats* d) {
    d->records = d->valued = 0;
    d->min = d->max = 0;
    diary_sketch_init(&d->values, DIARY_STATS_DAY_BINS);
    d->over = 0;
}

void diary_stats_init(DiaryStats* s) {
    for (DiaryModeStats& m : s->mode) {
        m = DiaryModeStats{};
        chart_gap_clear(&m.gaps);
        diary_sketch_init(&m.values, DIARY_STATS_MODE_BINS);
        day_init(&m.other);
    }
    s->dose = DiaryDoseRun{};
    s->total = s->unknown_mode = s->undated = 0;
    s->have_time = false;
    s->t_min = s->t_max = 0;
    s->instruments.clear();
    s->more_instruments = 0;
}

void diary_stats_free(DiaryStats* s) {
    for (DiaryModeStats& m : s->mode) {
        m.days.clear();
        m.values.slots.clear();
    }
}

void diary_stats_instrument(DiaryStats* s, const std::string& text) {
    for (const std::string& known : s->instruments)
        if (known == text) return;
    // Bounded: a diary of a million different descriptions keeps the first
    // ones and counts the rest (as long as they differ from those).
    if (s->instruments.size() < DIARY_STATS_MAX_INSTRUMENTS)
        s->instruments.push_back(text.size() > 4096 ? text.substr(0, 4096) : text);
    else
        ++s->more_instruments;
}

// The decimals v is written with: the fewest that give it back (a
// double's own error aside), 7 for more than 6.
static int decimals_of(double v) {
    double scaled = std::fabs(v);
    if (!(scaled < 1e15)) return 7;
    for (int d = 0; d <= 6; ++d, scaled *= 10)
        if (std::fabs(scaled - std::nearbyint(scaled)) <= 1e-9 * std::max(1.0, scaled)) return d;
    return 7;
}

static int64_t day_number(int64_t t) { return civil_floor_div(t, DIARY_SECONDS_PER_DAY); }

static DiaryDayStats* day_of(DiaryModeStats* m, int64_t day) {
    // Rows come mostly in time order: most are on the last row's day.
    if (m->last_day_stats != nullptr && m->last_day == day) return m->last_day_stats;
    DiaryDayStats* d;
    auto it = m->days.find(day);
    if (it != m->days.end()) {
        d = &it->second;
    } else if (m->days.size() >= DIARY_STATS_MAX_DAYS) {
        d = &m->other;
    } else {
        d = &m->days[day];
        day_init(d);
    }
    m->last_day = day;
    m->last_day_stats = d;
    return d;
}

// A red row's interval [a, b) to the next row of its mode, cut at midnights,
// or for the interval before it when a pause follows. One spanning more than
// a week stays whole on its first day.
static void add_red_interval(DiaryModeStats* m, const ChartJudged& j) {
    int64_t a = j.step.from, b = j.step.to;
    if (j.pause) {
        day_of(m, day_number(a))->over += static_cast<double>(j.typical);
        return;
    }
    int64_t first = day_number(a), last = b > a ? day_number(b - 1) : first;
    if (last - first > 7) last = first;
    for (int64_t day = first; day <= last; ++day) {
        int64_t from = std::max(a, day * DIARY_SECONDS_PER_DAY);
        int64_t to = day == last ? b : (day + 1) * DIARY_SECONDS_PER_DAY;
        day_of(m, day)->over += static_cast<double>(to - from);
    }
}

void diary_stats_add(DiaryStats* s, int mode, bool have_time, int64_t t, bool have_value,
                     double v, bool red) {
    ++s->total;
    if (!have_time) ++s->undated;
    if (have_time) {
        if (!s->have_time || t < s->t_min) s->t_min = t;
        if (!s->have_time || t > s->t_max) s->t_max = t;
        s->have_time = true;
    }
    if (mode < 0 || mode > 4) {
        ++s->unknown_mode;
        return;
    }
    DiaryModeStats& m = s->mode[mode];
    ++m.records;
    DiaryDayStats* day = have_time ? day_of(&m, day_number(t)) : nullptr;
    if (day != nullptr) ++day->records;
    if (have_value) {
        ++m.valued;
        if (m.valued == 1 || v > m.max) {
            m.have_max_t = have_time;
            m.max_t = t;
        } else if (v == m.max && !m.have_max_t && have_time) {
            m.have_max_t = true;
            m.max_t = t;
        }
        if (m.valued == 1) {
            m.min = m.max = m.mean = v;
        } else {
            if (v < m.min) m.min = v;
            if (v > m.max) m.max = v;
            // A running mean cannot overflow where a sum of 1e300s would.
            m.mean += (v - m.mean) / static_cast<double>(m.valued);
        }
        diary_sketch_add(&m.values, v);
        if (m.decimals < 7) m.decimals = std::max(m.decimals, decimals_of(v));
        if (day != nullptr) {
            if (++day->valued == 1) day->min = day->max = v;
            day->min = std::min(day->min, v);
            day->max = std::max(day->max, v);
            if (day != &m.other) diary_sketch_add(&day->values, v);
        }
    }
    if (red) {
        ++m.red;
        if (!m.have_prev || !m.prev_red) ++m.crossings;
    }
    if (!have_time) return;  // an undated row neither starts nor ends an interval
    ChartJudged j;
    if (m.have_prev && t >= m.prev_t) {
        if (chart_gap_add(&m.gaps, ChartStep{m.prev_t, t, m.prev_red}, &j) == 1 && j.step.red)
            add_red_interval(&m, j);
    } else if (m.have_prev && m.prev_red) {
        // The clock went back: the red row's time is unknown, count it once.
        day_of(&m, day_number(m.prev_t))->over += static_cast<double>(chart_gap_typical(m.gaps));
    }
    m.have_prev = true;
    m.prev_red = red;
    m.prev_t = t;
}

void diary_stats_dose(DiaryStats* s, bool have_time, int64_t t, double dose, double minutes,
                      std::string_view instrument) {
    DiaryDoseRun& d = s->dose;
    ++d.rows;
    if (d.have_prev && instrument != d.prev_instrument) {
        // Another instrument's dose has nothing to do with this one's.
        ++d.instrument_changes;
        d.prev_instrument.assign(instrument);
    } else if (d.have_prev) {
        ++d.pairs;
        if (dose < d.prev_dose || minutes < d.prev_minutes) {
            // Cleared in between: what it holds now came since the clearing.
            ++d.clearings;
            d.accumulated += std::max(dose, 0.0);
        } else {
            d.accumulated += dose - d.prev_dose;
            if (have_time && d.prev_dated && t >= d.prev_t) {
                // Whole minutes at both ends, and some drift of the clocks.
                double clock = static_cast<double>(t - d.prev_t) / 60;
                if (minutes - d.prev_minutes < clock - 2 - clock / 100) ++d.doubtful;
            }
        }
    } else {
        d.prev_instrument.assign(instrument);
    }
    d.have_prev = true;
    d.prev_dose = dose;
    d.prev_minutes = minutes;
    d.prev_dated = have_time;
    d.prev_t = t;
}

void diary_stats_finish(DiaryStats* s) {
    for (DiaryModeStats& m : s->mode) {
        ChartJudged j;
        while (chart_gap_flush(&m.gaps, &j) == 1)
            if (j.step.red) add_red_interval(&m, j);
    }
}

double diary_stats_over_seconds(const DiaryModeStats& m) {
    double over = m.other.over;
    for (const auto& [day, d] : m.days) over += d.over;
    // The last row, when red, stands for one interval.
    if (m.have_prev && m.prev_red) over += static_cast<double>(chart_gap_typical(m.gaps));
    return over;
}

std::vector<DiaryDayFigures> diary_stats_days(const DiaryModeStats& m) {
    double last = static_cast<double>(chart_gap_typical(m.gaps));
    std::vector<DiaryDayFigures> out;
    out.reserve(m.days.size());
    for (const auto& [day, d] : m.days) {
        DiaryDayFigures f{};
        f.day = day;
        f.records = d.records;
        f.have_value = d.valued > 0;
        f.min = d.min;
        f.max = d.max;
        DiaryQuantile p95;
        diary_sketch_figures(d.values, &f.median, &p95);
        f.over_seconds = d.over;
        if (m.have_prev && m.prev_red && day_number(m.prev_t) == day) f.over_seconds += last;
        out.push_back(f);
    }
    return out;
}
