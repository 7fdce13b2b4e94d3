// The report's figures. Pure; one thread per DiaryStats.
#include "cli/diary/diary_stats.h"

void diary_stats_init(DiaryStats* s) {
    for (DiaryModeStats& m : s->mode) {
        m = DiaryModeStats{};
        m.all = new ChartIntervals;
        m.red_intervals = new ChartIntervals;
        chart_intervals_clear(m.all);
        chart_intervals_clear(m.red_intervals);
    }
    s->total = s->unknown_mode = s->undated = 0;
    s->have_time = false;
    s->t_min = s->t_max = 0;
    s->instruments.clear();
    s->more_instruments = 0;
}

void diary_stats_free(DiaryStats* s) {
    for (DiaryModeStats& m : s->mode) {
        delete m.all;
        delete m.red_intervals;
        m.all = m.red_intervals = nullptr;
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
    if (have_value) {
        ++m.valued;
        if (m.valued == 1) {
            m.min = m.max = m.mean = v;
        } else {
            if (v < m.min) m.min = v;
            if (v > m.max) m.max = v;
            // A running mean cannot overflow where a sum of 1e300s would.
            m.mean += (v - m.mean) / static_cast<double>(m.valued);
        }
    }
    if (red) {
        ++m.red;
        if (!m.have_prev || !m.prev_red) ++m.crossings;
    }
    if (!have_time) return;  // an undated row neither starts nor ends an interval
    if (m.have_prev && t >= m.prev_t) {
        chart_intervals_add(m.all, t - m.prev_t);
        if (m.prev_red) chart_intervals_add(m.red_intervals, t - m.prev_t);
    } else if (m.have_prev && m.prev_red) {
        // The clock went back: the red row's time is unknown, count it once.
        chart_intervals_add(m.red_intervals, INT64_MAX / 2);
    }
    m.have_prev = true;
    m.prev_red = red;
    m.prev_t = t;
}

double diary_stats_over_seconds(const DiaryModeStats& m) {
    int64_t median = chart_intervals_median(*m.all);
    double typical = static_cast<double>(median);
    double over = chart_intervals_sum_within(*m.red_intervals, chart_gap_limit(median), typical);
    if (m.have_prev && m.prev_red) over += typical;
    return over;
}
