// The report's figures: median and 95th percentile (exact, and within the
// stated error once the values outgrow their bins), the time of the maximum,
// the time over threshold cut at midnight and across changes of the
// recording period, and the dose accumulated over
// Dose rows with clearings, instrument changes and a stopped instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_axis.h"
#include "chart/diary_stats.h"

static int64_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return civil_seconds(CivilTime{y, mo, d, h, mi, s});
}

struct Stats {
    DiaryStats s;
    Stats() { diary_stats_init(&s); }
    ~Stats() { diary_stats_free(&s); }
};

TEST(ReportSketch, MedianAndPercentileOfSmallSetsAreExact) {
    struct Case {
        const char* what;
        std::vector<double> values;
        double median, p95;
    };
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);  // backwards: order must not matter
    std::vector<double> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(i * 0.01);
    const Case cases[] = {
        {"one value", {0.12}, 0.12, 0.12},
        {"odd count", {0.3, 0.1, 0.2}, 0.2, 0.3},
        {"even count: mean of the middle two", {0.1, 0.4, 0.2, 0.3}, 0.25, 0.4},
        {"duplicates", {0.12, 0.12, 0.12, 0.13, 5}, 0.12, 5},
        {"1..100: nearest rank 95", hundred, 50.5, 95},
        {"20 values: rank 19", twenty, 0.105, 0.19},
        {"negatives and zeros", {-3, -0.0, 0, 2, -1}, 0, 2},
        {"the ends of double", {-1.7e308, 1.7e308}, 0, 1.7e308},
    };
    for (const Case& c : cases) {
        DiaryValueSketch s;
        diary_sketch_init(&s, 64);
        for (double v : c.values) diary_sketch_add(&s, v);
        DiaryQuantile median, p95;
        diary_sketch_figures(s, &median, &p95);
        EXPECT_TRUE(median.have && p95.have) << c.what;
        EXPECT_DOUBLE_EQ(median.value, c.median) << c.what;
        EXPECT_DOUBLE_EQ(p95.value, c.p95) << c.what;
        EXPECT_TRUE(median.exact && p95.exact) << c.what;
        EXPECT_FALSE(std::signbit(median.value) && median.value == 0) << c.what << ": -0 shown";
    }
    DiaryValueSketch empty;
    diary_sketch_init(&empty, 64);
    DiaryQuantile median, p95;
    diary_sketch_figures(empty, &median, &p95);
    EXPECT_FALSE(median.have || p95.have);
}

// More distinct values than bins: the answer stays within its stated error
// of the true order statistic, and the bins stay bounded.
TEST(ReportSketch, ManyDistinctValuesStayWithinTheStatedError) {
    struct Case {
        const char* what;
        double (*value)(int i);
    };
    const Case cases[] = {
        {"a rising dose", [](int i) { return 0.01 * i; }},
        {"log-spread rates", [](int i) { return std::pow(10.0, (i * 7919 % 100000) / 20000.0 - 2); }},
        {"around zero", [](int i) { return (i * 7919 % 100001) - 50000.0; }},
    };
    for (size_t bins : {DIARY_STATS_MODE_BINS, size_t{256}}) {
        for (const Case& c : cases) {
            DiaryValueSketch s;
            diary_sketch_init(&s, bins);
            std::vector<double> all;
            for (int i = 0; i < 100000; ++i) {
                all.push_back(c.value(i));
                diary_sketch_add(&s, all.back());
            }
            EXPECT_LE(s.used, bins) << c.what;
            std::sort(all.begin(), all.end());
            size_t n = all.size();
            double true_median = all[n / 2 - 1] / 2 + all[n / 2] / 2;
            double true_p95 = all[n - n / 20 - 1];
            DiaryQuantile median, p95;
            diary_sketch_figures(s, &median, &p95);
            EXPECT_LE(std::fabs(median.value - true_median), median.error + 1e-12) << c.what << bins;
            EXPECT_LE(std::fabs(p95.value - true_p95), p95.error + 1e-12) << c.what << bins;
            // The report's own size: well under a percent.
            if (bins == DIARY_STATS_MODE_BINS) {
                EXPECT_LE(p95.error, std::fabs(true_p95) * 0.005) << c.what;
            }
        }
    }
    // Once the bins widen, a bin still knows how many of its lowest and of
    // its highest value it holds: ranks that fall on them stay exact.
    DiaryValueSketch s;
    diary_sketch_init(&s, 4);
    for (int i = 0; i < 50; ++i) diary_sketch_add(&s, 0.1);
    for (int i = 0; i < 50; ++i) diary_sketch_add(&s, 0.11);
    for (double v : {5.0, 6.0}) diary_sketch_add(&s, v);
    for (int i = 0; i < 10; ++i) diary_sketch_add(&s, 7);
    EXPECT_LE(s.used, 2u);  // {0.1, 0.11} and {5, 6, 7}
    DiaryQuantile median, p95;
    diary_sketch_figures(s, &median, &p95);
    EXPECT_DOUBLE_EQ(median.value, 0.11);
    EXPECT_TRUE(median.exact);
    EXPECT_DOUBLE_EQ(p95.value, 7);  // rank 107 of 112
    EXPECT_TRUE(p95.exact);
}

TEST(ReportStats, TimeOfTheMaximumIsTheFirstDatedRowHoldingIt) {
    struct Row { bool dated; int64_t t; double v; };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        bool have;
        int64_t t;
    };
    const int64_t t0 = at(2026, 12, 22, 8, 1, 52);
    const Case cases[] = {
        {"a single peak", {{true, t0, 1}, {true, t0 + 10, 5}, {true, t0 + 20, 2}}, true, t0 + 10},
        {"the first of two equal peaks", {{true, t0, 5}, {true, t0 + 10, 5}}, true, t0},
        {"the peak undated", {{true, t0, 1}, {false, 0, 9}}, false, 0},
        {"an undated peak, then a dated equal one", {{false, 0, 9}, {true, t0 + 5, 9}}, true, t0 + 5},
        {"a higher dated one after an undated peak", {{false, 0, 9}, {true, t0 + 5, 10}}, true, t0 + 5},
    };
    for (const Case& c : cases) {
        Stats st;
        for (const Row& r : c.rows) diary_stats_add(&st.s, 1, r.dated, r.t, true, r.v, false);
        EXPECT_EQ(st.s.mode[1].have_max_t, c.have) << c.what;
        if (c.have) {
            EXPECT_EQ(st.s.mode[1].max_t, c.t) << c.what;
        }
    }
}

// Red time and records per day, a red row's interval cut at midnight; the
// days add up to the total.
TEST(ReportStats, PerDaySplitAtMidnight) {
    Stats st;
    const int64_t day1 = at(2026, 12, 22), day2 = at(2026, 12, 23);
    // Every 60 s from 23:57 to 00:03; red from 23:59 to 00:01 (both
    // included): its red time is 23:59..00:02, 60 s on the 22nd and 120 s on
    // the 23rd.
    for (int k = -3; k <= 3; ++k) {
        bool red = k >= -1 && k <= 1;
        diary_stats_add(&st.s, 1, true, day2 + k * 60, true, red ? 9.0 : 1.0 + k * 0.01, red);
    }
    diary_stats_finish(&st.s);
    const DiaryModeStats& g = st.s.mode[1];
    std::vector<DiaryDayFigures> days = diary_stats_days(g);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day * DIARY_SECONDS_PER_DAY, day1);
    EXPECT_EQ(days[1].day * DIARY_SECONDS_PER_DAY, day2);
    EXPECT_EQ(days[0].records, 3u);  // 23:57, 23:58, 23:59
    EXPECT_EQ(days[1].records, 4u);
    EXPECT_DOUBLE_EQ(days[0].min, 0.97);
    EXPECT_DOUBLE_EQ(days[0].max, 9);
    EXPECT_DOUBLE_EQ(days[0].median.value, 0.98);
    EXPECT_DOUBLE_EQ(days[1].median.value, 1.03 / 2 + 9.0 / 2);  // 1.02, 1.03, 9, 9
    EXPECT_DOUBLE_EQ(days[0].over_seconds, 60);
    EXPECT_DOUBLE_EQ(days[1].over_seconds, 120);
    EXPECT_DOUBLE_EQ(diary_stats_over_seconds(g), 180);
    EXPECT_EQ(g.crossings, 1u);

    // A red row before an overnight pause stands for one median interval on
    // its own day; a red last row likewise.
    Stats pause;
    for (int k = 0; k < 5; ++k) diary_stats_add(&pause.s, 0, true, day1 + 20 * 3600 + k * 10, true, 1, k == 4);
    for (int k = 0; k < 5; ++k) diary_stats_add(&pause.s, 0, true, day2 + 9 * 3600 + k * 10, true, 1, k == 4);
    diary_stats_finish(&pause.s);
    days = diary_stats_days(pause.s.mode[0]);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_DOUBLE_EQ(days[0].over_seconds, 10);
    EXPECT_DOUBLE_EQ(days[1].over_seconds, 10);
    EXPECT_DOUBLE_EQ(diary_stats_over_seconds(pause.s.mode[0]), 20);
    EXPECT_EQ(pause.s.mode[0].crossings, 2u);
}

TEST(ReportStats, DaysBeyondTheListAreCountedNotListed) {
    Stats st;
    const int64_t t0 = at(2020, 1, 1, 12);
    const int days = static_cast<int>(DIARY_STATS_MAX_DAYS) + 10;
    for (int d = 0; d < days; ++d) diary_stats_add(&st.s, 1, true, t0 + d * DIARY_SECONDS_PER_DAY, true, d, true);
    diary_stats_finish(&st.s);
    const DiaryModeStats& g = st.s.mode[1];
    EXPECT_EQ(g.days.size(), DIARY_STATS_MAX_DAYS);
    EXPECT_EQ(g.other.records, 10u);
    EXPECT_EQ(g.records, static_cast<uint64_t>(days));
    // Red throughout, one row a day: the whole span and one interval more.
    EXPECT_DOUBLE_EQ(diary_stats_over_seconds(g), static_cast<double>(days) * DIARY_SECONDS_PER_DAY);
}

// Diaries recorded at several periods in turn: a pause is judged against the
// intervals around it, so a change of period is none and each red row
// stands until the next; a true pause still counts the interval before it.
TEST(ReportStats, TimeOverThresholdAcrossChangesOfPeriod) {
    // count rows; the step before each one (the first row of a diary has
    // none) is step + i % jitter; rows first_red..last_red of the run red.
    struct Run { int count; int64_t step, jitter; int first_red, last_red; };
    struct Case {
        const char* what;
        std::vector<Run> runs;
        double over;
    };
    const Case cases[] = {
        // Red rows 10..14 of the second run, to the next at 57, 58, 59, 60, 56 s.
        {"10 s, then 56-60 s", {{30, 10, 1, -1, -1}, {30, 56, 5, 10, 14}}, 57 + 58 + 59 + 60 + 56},
        // The last three of the 60 s run, the third to the first 10 s row.
        {"60 s, then 10 s", {{30, 60, 1, 27, 29}, {60, 10, 1, -1, -1}}, 60 + 60 + 10},
        // The last row of a 10 s run red, two hours before a 60 s run.
        {"10 s, a pause, 60 s", {{20, 10, 1, 19, 19}, {1, 7200, 1, -1, -1}, {19, 60, 1, -1, -1}}, 10},
        // A lone red row between two pauses.
        {"a row between two pauses", {{20, 10, 1, -1, -1}, {1, 3600, 1, 0, 0}, {1, 3600, 1, -1, -1},
                                      {20, 10, 1, -1, -1}}, 10},
        // A red last row stands for the interval of its own run.
        {"the last row red", {{40, 10, 1, -1, -1}, {20, 60, 1, 19, 19}}, 60},
        // One period throughout: an hour's hole is a pause, 40 s are not.
        {"one period, holes", {{20, 10, 1, 19, 19}, {1, 40, 1, 0, 0}, {1, 3600, 1, -1, -1},
                               {20, 10, 1, -1, -1}}, 40 + 10},
    };
    for (const Case& c : cases) {
        Stats st;
        int64_t t = at(2026, 12, 22, 8);
        bool first = true;
        for (const Run& r : c.runs)
            for (int i = 0; i < r.count; ++i) {
                if (!first) t += r.step + i % r.jitter;
                first = false;
                bool red = i >= r.first_red && i <= r.last_red;
                diary_stats_add(&st.s, 1, true, t, true, red ? 5 : 0.1, red);
            }
        diary_stats_finish(&st.s);
        EXPECT_DOUBLE_EQ(diary_stats_over_seconds(st.s.mode[1]), c.over) << c.what;
        std::vector<DiaryDayFigures> days = diary_stats_days(st.s.mode[1]);
        ASSERT_EQ(days.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(days[0].over_seconds, c.over) << c.what;
    }
}

// The accumulated dose: a Dose row holds the dose since the last clearing
// and the minutes it took; over the span it is the sum of the rises.
TEST(ReportStats, DoseAccumulatedOverTheRows) {
    struct Row { int64_t dt; double dose, minutes; const char* instrument; };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        uint64_t pairs;
        double accumulated;
        uint64_t clearings, changes, doubtful;
    };
    const Case cases[] = {
        {"steady rise", {{0, 1.50, 10, "A"}, {60, 1.52, 11, "A"}, {120, 1.55, 12, "A"}}, 2, 0.05, 0, 0, 0},
        {"one row: nothing to add up", {{0, 1.50, 10, "A"}}, 0, 0, 0, 0, 0},
        {"a clearing: the dose falls", {{0, 5.00, 100, "A"}, {60, 5.10, 101, "A"}, {120, 0.02, 0, "A"},
                                       {180, 0.05, 1, "A"}}, 3, 0.10 + 0.02 + 0.03, 1, 0, 0},
        {"a clearing seen by the minutes only", {{0, 0.50, 100, "A"}, {3600, 0.60, 30, "A"}},
         1, 0.60, 1, 0, 0},
        {"another instrument starts anew", {{0, 1.00, 10, "A"}, {60, 1.10, 11, "A"}, {120, 7.00, 500, "B"},
                                           {180, 7.20, 501, "B"}}, 2, 0.10 + 0.20, 0, 1, 0},
        {"the dose's time lags the clock", {{0, 1.00, 10, "A"}, {7200, 1.30, 15, "A"}}, 1, 0.30, 0, 0, 1},
        {"rounding of whole minutes is no lag", {{0, 1.00, 10, "A"}, {150, 1.01, 12, "A"}}, 1, 0.01, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Stats st;
        const int64_t t0 = at(2026, 12, 22, 8);
        for (const Row& r : c.rows) diary_stats_dose(&st.s, true, t0 + r.dt, r.dose, r.minutes, r.instrument);
        const DiaryDoseRun& d = st.s.dose;
        EXPECT_EQ(d.rows, c.rows.size()) << c.what;
        EXPECT_EQ(d.pairs, c.pairs) << c.what;
        EXPECT_NEAR(d.accumulated, c.accumulated, 1e-9) << c.what;
        EXPECT_EQ(d.clearings, c.clearings) << c.what;
        EXPECT_EQ(d.instrument_changes, c.changes) << c.what;
        EXPECT_EQ(d.doubtful, c.doubtful) << c.what;
    }
}
