// The chart's pure parts: time and value axes, the log decision, streaming
// decimation, the gap rule, red markers, the SVG's escaping and size, and the
// report's figures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/diary/chart_axis.h"
#include "cli/diary/chart_series.h"
#include "cli/diary/chart_svg.h"
#include "cli/diary/diary_stats.h"

static int64_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return chart_civil_seconds(ChartCivil{y, mo, d, h, mi, s});
}

TEST(ChartTime, CivilSecondsRoundTripAcrossLeapDaysAndCenturies) {
    const ChartCivil cases[] = {{1970, 1, 1, 0, 0, 0},    {2026, 12, 22, 8, 11, 52},
                                {2024, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0},
                                {1900, 2, 28, 12, 0, 0},   {1969, 12, 31, 23, 59, 59},
                                {9999, 12, 31, 23, 59, 59}};
    for (const ChartCivil& c : cases) {
        ChartCivil back = chart_civil_from_seconds(chart_civil_seconds(c));
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hour, c.hour);
        EXPECT_EQ(back.minute, c.minute);
        EXPECT_EQ(back.second, c.second);
    }
    EXPECT_EQ(at(1970, 1, 2), 86400);
    EXPECT_EQ(at(1969, 12, 31, 23, 59, 59), -1);
    EXPECT_EQ(at(2024, 3, 1) - at(2024, 2, 28), 2 * 86400);  // leap year
    EXPECT_EQ(at(1900, 3, 1) - at(1900, 2, 28), 86400);      // not a leap year
    EXPECT_EQ(chart_format_time(at(2026, 12, 22, 8, 11, 52)), "2026-12-22T08:11:52");
}

TEST(ChartTime, ParsesTheThreeFormsAndRefusesTheRest) {
    struct Case { const char* text; int rc; int64_t t; };
    const Case cases[] = {
        {"2026-12-22", 0, at(2026, 12, 22)},
        {"2026-12-22T08:11", 0, at(2026, 12, 22, 8, 11)},
        {"2026-12-22T08:11:52", 0, at(2026, 12, 22, 8, 11, 52)},
        {"2026-12-22 08:11:52", 0, at(2026, 12, 22, 8, 11, 52)},
        {"2024-02-29", 0, at(2024, 2, 29)},
        {"2026-02-29", 1, 0}, {"2026-13-01", 1, 0}, {"2026-12-22T24:00", 1, 0},
        {"2026-12-22T08:60", 1, 0}, {"2026-12-22T08", 1, 0}, {"22.12.2026", 1, 0},
        {"2026-12-22T08:11:52Z", 1, 0}, {"", 1, 0}, {"2026-1-2", 1, 0},
    };
    for (const Case& c : cases) {
        int64_t t = -7;
        EXPECT_EQ(chart_parse_time(c.text, &t), c.rc) << c.text;
        if (c.rc == 0) EXPECT_EQ(t, c.t) << c.text;
        else EXPECT_EQ(t, -7) << c.text;
    }
}

static std::vector<std::string> labels(const std::vector<ChartTick>& ticks) {
    std::vector<std::string> out;
    for (const ChartTick& t : ticks) out.push_back(t.label + (t.label2.empty() ? "" : "|" + t.label2));
    return out;
}

TEST(ChartTime, TicksAtRoundTimesWithTheDateWhereItChanges) {
    struct Case { int64_t t0, t1; int max; std::vector<std::string> want; };
    const Case cases[] = {
        // 25 s: 5 s steps, seconds shown.
        {at(2026, 12, 22, 8, 11, 52), at(2026, 12, 22, 8, 12, 17), 6,
         {"08:11:55|2026-12-22", "08:12:00", "08:12:05", "08:12:10", "08:12:15"}},
        // 50 min: 10 min steps.
        {at(2026, 12, 22, 8, 3), at(2026, 12, 22, 8, 53), 6,
         {"08:10|2026-12-22", "08:20", "08:30", "08:40", "08:50"}},
        // Across midnight: the new date under the first tick of the day.
        {at(2026, 12, 22, 19, 0), at(2026, 12, 23, 5, 0), 6,
         {"20:00|2026-12-22", "22:00", "00:00|2026-12-23", "02:00", "04:00"}},
        // Three weeks: weekly ticks fall on Mondays (2026-12-21 is one).
        {at(2026, 12, 20), at(2027, 1, 10), 4, {"2026-12-21", "2026-12-28", "2027-01-04"}},
        // Half a year: monthly ticks.
        {at(2026, 1, 15), at(2026, 5, 20), 6, {"2026-02", "2026-03", "2026-04", "2026-05"}},
        // Decades: year ticks.
        {at(2001, 6, 1), at(2030, 6, 1), 4, {"2010", "2020", "2030"}},
    };
    for (const Case& c : cases) {
        std::vector<ChartTick> ticks = chart_time_ticks(c.t0, c.t1, c.max);
        EXPECT_EQ(labels(ticks), c.want);
        EXPECT_LE(ticks.size(), static_cast<size_t>(c.max));
        for (const ChartTick& t : ticks) {
            EXPECT_GE(t.at, static_cast<double>(c.t0));
            EXPECT_LE(t.at, static_cast<double>(c.t1));
        }
    }
}

TEST(ChartValues, LogarithmicOnlyBeyondTwoDecadesOfPositiveValues) {
    struct Case { ChartValueRange r; bool log; };
    const Case cases[] = {
        {{0.1, 10, 0.1}, false},     // exactly two decades
        {{0.1, 10.01, 0.1}, true},   // just beyond
        {{0.05, 1230000, 0.05}, true},
        {{0, 1000, 0}, false},       // nothing above zero but the top: no lowest positive
        {{0, 1000, 0.5}, true},      // zeros do not count, the positives do
        {{-5, 5, 5}, false},
        {{3, 3, 3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart_wants_log(c.r), c.log) << c.r.lo << ".." << c.r.hi;
}

TEST(ChartValues, AxisBoundsAndTicks) {
    double lo, hi;
    chart_axis_bounds(ChartValueRange{0.05, 300, 0.05}, true, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0.01);
    EXPECT_DOUBLE_EQ(hi, 1000);
    std::vector<ChartTick> t = chart_value_ticks(lo, hi, true, 9);
    EXPECT_EQ(labels(t), (std::vector<std::string>{"0.01", "0.1", "1", "10", "100", "1000"}));

    chart_axis_bounds(ChartValueRange{0.12, 0.87, 0.12}, false, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 1);
    t = chart_value_ticks(lo, hi, false, 9);
    EXPECT_EQ(labels(t), (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    chart_axis_bounds(ChartValueRange{-3.2, 14.5, 14.5}, false, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, -5);
    EXPECT_DOUBLE_EQ(hi, 15);
    // One value: room around it; all zero: 0..1.
    chart_axis_bounds(ChartValueRange{5, 5, 5}, false, &lo, &hi);
    EXPECT_LT(lo, 5);
    EXPECT_GT(hi, 5);
    chart_axis_bounds(ChartValueRange{0, 0, 0}, false, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_GT(hi, 0);
    // 300 decades: every k-th decade, still at most 9 ticks.
    chart_axis_bounds(ChartValueRange{1e-5, 1e295, 1e-5}, true, &lo, &hi);
    t = chart_value_ticks(lo, hi, true, 9);
    EXPECT_LE(t.size(), 9u);
    EXPECT_GE(t.size(), 2u);
}

static ChartSeries make_series() {
    ChartSeries s;
    chart_series_init(&s);
    return s;
}

static size_t points(const ChartPlot& p) {
    size_t n = 0;
    for (const auto& line : p.lines) n += line.size();
    return n;
}

TEST(ChartSeries, AMillionRowsStayBoundedAndKeepTheirSpikeAndDip) {
    ChartSeries s = make_series();
    const int64_t t0 = at(2026, 1, 1);
    const int N = 1000000;
    for (int i = 0; i < N; ++i) {
        double v = 0.1 + 0.01 * (i % 7);
        if (i == 654321) v = 5000;   // one spike
        if (i == 123456) v = 0.001;  // one dip
        chart_series_add(&s, t0 + 2 * i, v, i == 777777);
    }
    EXPECT_EQ(s.count, static_cast<uint64_t>(N));
    EXPECT_EQ(s.buckets.size(), static_cast<size_t>(CHART_BUCKETS));
    ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 880);
    EXPECT_EQ(p.lines.size(), 1u);  // no gap
    EXPECT_LE(points(p), 2u * 880);
    double max = 0, min = 1e9;
    for (const ChartPoint& q : p.lines[0]) {
        max = std::max(max, q.v);
        min = std::min(min, q.v);
    }
    EXPECT_EQ(max, 5000);
    EXPECT_EQ(min, 0.001);
    ASSERT_EQ(p.red.size(), 1u);
    EXPECT_EQ(p.red[0].t, t0 + 2 * 777777);
    chart_series_free(&s);
}

TEST(ChartSeries, TimeGoingBackwardsIsPlacedByTime) {
    ChartSeries s = make_series();
    const int64_t t0 = at(2026, 6, 1);
    for (int i = 0; i < 100; ++i) chart_series_add(&s, t0 + 10 * i, 1, false);
    // The clock was set back a day and recording went on.
    for (int i = 0; i < 100; ++i) chart_series_add(&s, t0 - 86400 + 10 * i, 2, false);
    EXPECT_EQ(s.t_min, t0 - 86400);
    EXPECT_EQ(s.t_max, t0 + 990);
    ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 500);
    ASSERT_EQ(p.lines.size(), 2u);  // the day between is a gap
    EXPECT_EQ(p.lines[0].front().v, 2);
    EXPECT_EQ(p.lines[1].back().v, 1);
    for (const auto& line : p.lines)
        for (size_t i = 1; i < line.size(); ++i) EXPECT_LE(line[i - 1].t, line[i].t);
    chart_series_free(&s);
}

TEST(ChartSeries, AGapLongerThanFiveMedianIntervalsBreaksTheLine) {
    struct Case { int64_t hole; size_t lines; };
    // Records every 10 s; one interval of `hole` seconds in the middle.
    const Case cases[] = {{10, 1}, {50, 1}, {51, 2}, {3600, 2}};
    for (const Case& c : cases) {
        ChartSeries s = make_series();
        int64_t t = at(2026, 3, 1);
        for (int i = 0; i < 200; ++i) {
            chart_series_add(&s, t, 1 + i % 3, false);
            t += i == 99 ? c.hole : 10;
        }
        EXPECT_EQ(chart_gap_limit(chart_intervals_median(*s.intervals)), 50);
        // Enough columns that the hole falls between columns.
        ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 400);
        EXPECT_EQ(p.lines.size(), c.lines) << "hole " << c.hole;
        chart_series_free(&s);
    }
}

TEST(ChartSeries, RedMarkersOnlyWhereRecordsWereRedAtTheirHighest) {
    ChartSeries s = make_series();
    int64_t t = at(2026, 3, 1);
    for (int i = 0; i < 50; ++i) chart_series_add(&s, t + i, 1, false);
    ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 100);
    EXPECT_TRUE(p.red.empty());
    chart_series_add(&s, t + 50, 7, true);
    chart_series_add(&s, t + 50, 9, true);  // same column: the highest marks it
    p = chart_series_plot(s, s.t_min, s.t_max, 100);
    ASSERT_EQ(p.red.size(), 1u);
    EXPECT_EQ(p.red[0].v, 9);
    chart_series_free(&s);
}

TEST(ChartIntervals, MedianAndSumsBelowAndAboveTheExactRange) {
    ChartIntervals* h = new ChartIntervals;
    chart_intervals_clear(h);
    EXPECT_EQ(chart_intervals_median(*h), 0);
    for (int64_t v : {2, 2, 3, 100000, 2, 5}) chart_intervals_add(h, v);
    chart_intervals_add(h, -4);  // backwards: not an interval
    EXPECT_EQ(h->total, 6u);
    EXPECT_EQ(chart_intervals_median(*h), 2);
    // Within 10 s each counts itself; the long one counts as 1 s.
    EXPECT_DOUBLE_EQ(chart_intervals_sum_within(*h, 10, 1), 2 + 2 + 3 + 2 + 5 + 1);
    chart_intervals_clear(h);
    for (int i = 0; i < 5; ++i) chart_intervals_add(h, 7200);  // above the exact bins
    EXPECT_NEAR(static_cast<double>(chart_intervals_median(*h)), 7200, 1);
    delete h;
}

TEST(ChartSvg, TitleIsEscapedAndNothingFromTheDiaryBecomesMarkup) {
    EXPECT_EQ(chart_xml_escape("VRX <b>&\"'</b>"), "VRX &lt;b&gt;&amp;&quot;&#39;&lt;/b&gt;");
    EXPECT_EQ(chart_xml_escape("a\x01" "b"), "a b");             // XML cannot carry it
    EXPECT_EQ(chart_xml_escape("\xC3\x28"), "\xEF\xBF\xBD(");    // broken UTF-8
    EXPECT_EQ(chart_xml_escape("µSv·²"), "µSv·²");
    EXPECT_EQ(chart_shorten("абвгд", 3), "абв…");
    EXPECT_EQ(chart_shorten("abc", 3), "abc");

    ChartSeries s = make_series();
    chart_series_add(&s, at(2026, 1, 1), 1, false);
    chart_series_add(&s, at(2026, 1, 1, 0, 0, 10), 2, false);
    ChartOptions o;
    chart_options_default(&o);
    o.title = "Dev <script>alert(1)</script> & \"co\"";
    std::string svg = chart_svg(s, o);
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_NE(svg.find("Dev &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;co&quot;"),
              std::string::npos);
    chart_series_free(&s);
}

static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ChartSvg, LineRedMarkersScaleAndBoundedSize) {
    struct Case { bool red; ChartScale scale; double lo, hi; bool log; };
    const Case cases[] = {
        {false, CHART_SCALE_AUTO, 0.1, 0.3, false},
        {true, CHART_SCALE_AUTO, 0.1, 0.3, false},
        {true, CHART_SCALE_AUTO, 0.01, 500, true},
        {false, CHART_SCALE_LINEAR, 0.01, 500, false},
        {false, CHART_SCALE_LOG, 0.1, 0.3, true},
    };
    for (const Case& c : cases) {
        ChartSeries s = make_series();
        for (int i = 0; i < 200000; ++i)
            chart_series_add(&s, at(2026, 1, 1) + 5 * i, i % 2 ? c.lo : c.hi, c.red && i == 1000);
        ChartOptions o;
        chart_options_default(&o);
        o.scale = c.scale;
        o.language = 1;
        std::string svg = chart_svg(s, o);
        EXPECT_NE(svg.find(CHART_LINE_COLOUR), std::string::npos);
        EXPECT_EQ(svg.find(CHART_RED_COLOUR) != std::string::npos, c.red);
        EXPECT_EQ(svg.find("logarithmic scale") != std::string::npos, c.log);
        EXPECT_NE(svg.find("Gamma, µSv/h"), std::string::npos);
        EXPECT_LT(svg.size(), 200000u);  // whatever the rows
        EXPECT_EQ(count(svg, "<polyline"), 1);
        chart_series_free(&s);
    }
}

TEST(ChartSvg, ValuesAtOrBelowZeroOnALogAxisAndNoRecords) {
    ChartSeries s = make_series();
    for (int i = 0; i < 100; ++i) chart_series_add(&s, at(2026, 1, 1) + i, i % 10 ? 0.05 * i : 0, false);
    ChartOptions o;
    chart_options_default(&o);
    std::string svg = chart_svg(s, o);  // 0.05..4.95 and zeros: linear
    EXPECT_EQ(svg.find("logarithmic"), std::string::npos);
    o.scale = CHART_SCALE_LOG;
    svg = chart_svg(s, o);
    EXPECT_NE(svg.find("values ≤ 0 drawn on the bottom edge"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    chart_series_free(&s);

    ChartSeries zeros = make_series();
    chart_series_add(&zeros, at(2026, 1, 1), 0, false);
    svg = chart_svg(zeros, o);  // log asked for, nothing above zero
    EXPECT_NE(svg.find("no values above zero: linear scale"), std::string::npos);
    chart_series_free(&zeros);

    ChartSeries none = make_series();
    o.language = 0;
    svg = chart_svg(none, o);
    EXPECT_NE(svg.find("Нет записей"), std::string::npos);
    EXPECT_EQ(svg.find("<polyline"), std::string::npos);
    chart_series_free(&none);
}

TEST(DiaryStats, MinMaxMeanTimeOverThresholdAndCrossings) {
    DiaryStats s;
    diary_stats_init(&s);
    const int64_t t0 = at(2026, 12, 22, 8);
    // Gamma every 10 s; red at 10 and 20 s (one crossing, 20 s over), red again
    // at 60 s, then recording stops for an hour (counts one median interval,
    // 10 s), then a last red row (10 s more): 3 crossings, 40 s.
    struct Row { int64_t dt; double v; bool red; };
    const Row rows[] = {{0, 0.1, false},  {10, 0.5, true},  {20, 0.6, true}, {30, 0.2, false},
                        {40, 0.1, false}, {50, 0.1, false}, {60, 0.7, true}, {3660, 0.1, false},
                        {3670, 0.9, true}};
    for (const Row& r : rows) diary_stats_add(&s, 1, true, t0 + r.dt, true, r.v, r.red);
    diary_stats_add(&s, 2, true, t0 + 5, true, 1.5, false);        // Dose
    diary_stats_add(&s, 1, true, t0 + 3675, false, 0, false);      // Gamma with no number
    diary_stats_add(&s, -1, true, t0 + 3700, false, 0, false);     // no mode
    diary_stats_instrument(&s, "A");
    diary_stats_instrument(&s, "B");
    diary_stats_instrument(&s, "A");

    const DiaryModeStats& g = s.mode[1];
    EXPECT_EQ(s.total, 12u);
    EXPECT_EQ(s.unknown_mode, 1u);
    EXPECT_EQ(g.records, 10u);
    EXPECT_EQ(g.valued, 9u);
    EXPECT_DOUBLE_EQ(g.min, 0.1);
    EXPECT_DOUBLE_EQ(g.max, 0.9);
    EXPECT_NEAR(g.mean, 3.3 / 9, 1e-12);
    EXPECT_EQ(g.red, 4u);
    EXPECT_EQ(g.crossings, 3u);
    // Red rows at 10 (to 20), 20 (to 30), 60 (gap: 10), 3670 (to 3675: 5).
    EXPECT_DOUBLE_EQ(diary_stats_over_seconds(g), 10 + 10 + 10 + 5);
    EXPECT_EQ(s.mode[2].records, 1u);
    EXPECT_DOUBLE_EQ(diary_stats_over_seconds(s.mode[2]), 0);
    EXPECT_EQ(s.t_min, t0);
    EXPECT_EQ(s.t_max, t0 + 3700);
    EXPECT_EQ(s.instruments, (std::vector<std::string>{"A", "B"}));
    diary_stats_free(&s);
}

TEST(DiaryStats, MeanOfHugeValuesDoesNotOverflowAndInstrumentsStayBounded) {
    DiaryStats s;
    diary_stats_init(&s);
    for (int i = 0; i < 1000; ++i) diary_stats_add(&s, 1, true, i, true, 1e306, false);
    EXPECT_TRUE(std::isfinite(s.mode[1].mean));
    EXPECT_NEAR(s.mode[1].mean / 1e306, 1, 1e-9);
    for (int i = 0; i < 10000; ++i) diary_stats_instrument(&s, "device " + std::to_string(i));
    EXPECT_EQ(s.instruments.size(), DIARY_STATS_MAX_INSTRUMENTS);
    EXPECT_EQ(s.more_instruments, 10000u - DIARY_STATS_MAX_INSTRUMENTS);
    diary_stats_free(&s);
}

TEST(ChartSvg, ExtremeTimesAndValuesStayFiniteAndBounded) {
    struct Case { std::vector<std::pair<int64_t, double>> rows; };
    const int64_t y1 = at(1, 1, 1), y9999 = at(9999, 12, 31, 23, 59, 59);
    const Case cases[] = {
        {{{at(2026, 1, 1), 1.0}}},                                  // one record
        {{{at(2026, 1, 1), 1.0}, {at(2026, 1, 1), 2.0}}},           // one time
        {{{y1, 1e-300}, {y9999, 1e300}}},                           // every year, 600 decades
        {{{y1, -1e308}, {y9999, 1e308}, {y1 + 5, 0}}},              // the ends of double
        {{{y9999, 5e-324}, {y1, 4.9e-324}}},                        // denormals, backwards
        {{{at(2026, 1, 1), -3}, {at(2026, 1, 2), -7}}},             // all below zero
    };
    for (ChartScale scale : {CHART_SCALE_AUTO, CHART_SCALE_LOG, CHART_SCALE_LINEAR}) {
        for (const Case& c : cases) {
            ChartSeries s = make_series();
            for (const auto& [t, v] : c.rows) chart_series_add(&s, t, v, true);
            ChartOptions o;
            chart_options_default(&o);
            o.scale = scale;
            std::string svg = chart_svg(s, o);
            EXPECT_EQ(svg.find("nan"), std::string::npos) << svg.substr(0, 2000);
            EXPECT_EQ(svg.find("inf"), std::string::npos) << svg.substr(0, 2000);
            EXPECT_LT(svg.size(), 20000u);
            EXPECT_NE(svg.find(CHART_RED_COLOUR), std::string::npos);
            EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
            chart_series_free(&s);
        }
    }
}
