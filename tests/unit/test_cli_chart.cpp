// The chart's pure parts: time and value axes and their labels' one style,
// the log decision, streaming decimation, the columns' medians against the
// exact ones, the gap rule, red markers, the SVG's escaping, size and notes,
// and the report's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "chart/chart_axis.h"
#include "chart/chart_series.h"
#include "chart/chart_svg.h"
#include "chart/diary_stats.h"

// Feeds known rows through the axis, series, interval, sketch, SVG and statistics code and
// compares the results with figures worked out by hand. Times are whole seconds counted from 1970,
// built from calendar dates by at(). A chart test fills a series, then asks for a plot between the
// series' own t_min and t_max, or hands series and options to chart_svg and searches the returned
// text. Each series made here is freed by its test, and the statistics follow the same order:
// init, add rows, read, free.
static int64_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return civil_seconds(CivilTime{y, mo, d, h, mi, s});
}

// The two conversions are checked as inverses on dates before and after 1970, on 29 February of a
// leap year and at the far end of the four-digit years. A shift present in both directions would
// cancel out here, so the fixed figures after the loop pin the scale itself.
TEST(ChartTime, CivilSecondsRoundTripAcrossLeapDaysAndCenturies) {
    const CivilTime cases[] = {{1970, 1, 1, 0, 0, 0},    {2026, 12, 22, 8, 11, 52},
                                {2024, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0},
                                {1900, 2, 28, 12, 0, 0},   {1969, 12, 31, 23, 59, 59},
                                {9999, 12, 31, 23, 59, 59}};
    for (const CivilTime& c : cases) {
        CivilTime back = civil_from_seconds(civil_seconds(c));
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hour, c.hour);
        EXPECT_EQ(back.minute, c.minute);
        EXPECT_EQ(back.second, c.second);
    }
    // Second 0 is midnight of 1970-01-01, so the next midnight is 86400 and the second before it
    // is -1. Times before 1970 are ordinary negative numbers, and code that divides them into days
    // has to round down, not towards zero.
    EXPECT_EQ(at(1970, 1, 2), 86400);
    EXPECT_EQ(at(1969, 12, 31, 23, 59, 59), -1);
    EXPECT_EQ(at(2024, 3, 1) - at(2024, 2, 28), 2 * 86400);  // leap year
    // 1900 divides by 100 but not by 400, so 28 February is followed directly by 1 March. A rule
    // of "every fourth year" would give two days here.
    EXPECT_EQ(at(1900, 3, 1) - at(1900, 2, 28), 86400);      // not a leap year
    EXPECT_EQ(civil_format_time(at(2026, 12, 22, 8, 11, 52)), "2026-12-22T08:11:52");
}

// The parser returns 0 for an accepted text and 1 for a refused one. Date and time may be joined
// by T or by a space. Fields need their full width, the day must exist in its month (2026 has no
// 29 February), hour 24 and minute 60 are out of range, and nothing may follow the last field, not
// even a Z.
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
        // A marker that none of the accepted times equals: a refused text must leave the output as
        // it was, so a parser that stores a partial result before it fails shows up as a value
        // other than -7.
        int64_t t = -7;
        EXPECT_EQ(civil_parse_time(c.text, &t), c.rc) << c.text;
        if (c.rc == 0) EXPECT_EQ(t, c.t) << c.text;
        else EXPECT_EQ(t, -7) << c.text;
    }
}

// Joins a tick's two label lines into one string, with a bar only when there is a second line. An
// expected "08:12:00" therefore also checks that no date stands under that tick.
static std::vector<std::string> labels(const std::vector<ChartTick>& ticks) {
    std::vector<std::string> out;
    for (const ChartTick& t : ticks) out.push_back(t.label + (t.label2.empty() ? "" : "|" + t.label2));
    return out;
}

// The step is the round one that keeps the count within max. Ten hours with at most 6 ticks takes
// 2 h steps and gives 5 ticks, where hourly ones would give 11. For 2001 to 2030 with at most 4,
// steps of ten years give 3, where steps of five would give 6.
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
        // Ticks stay inside the span, ends included: the first one is rounded up from t0 (08:11:52
        // gives 08:11:55), never down to a time before the data begins.
        for (const ChartTick& t : ticks) {
            EXPECT_GE(t.at, static_cast<double>(c.t0));
            EXPECT_LE(t.at, static_cast<double>(c.t1));
        }
    }
}

// The decision rests on the highest value over the lowest positive one, the third figure of the
// range. 10 / 0.1 is 100 and stays linear, 10.01 / 0.1 is 100.1 and goes logarithmic. A third
// figure of 0 means there is no positive value to start from, and for -5..5 the ratio is 5 / 5 =
// 1.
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
    // On a logarithmic axis the bounds widen to whole powers of ten: 0.05 goes down to 0.01 and
    // 300 up to 1000. Both ends then carry a tick, six in all.
    chart_axis_bounds(ChartValueRange{0.05, 300, 0.05}, true, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0.01);
    EXPECT_DOUBLE_EQ(hi, 1000);
    std::vector<ChartTick> t = chart_value_ticks(lo, hi, true, 9);
    EXPECT_EQ(labels(t), (std::vector<std::string>{"0.01", "0.1", "1", "10", "100", "1000"}));

    // On a linear axis the bounds widen to multiples of a round step. 0.12..0.87 becomes 0..1 with
    // steps of 0.2, since steps of 0.1 would need 11 ticks where 9 are allowed.
    chart_axis_bounds(ChartValueRange{0.12, 0.87, 0.12}, false, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 1);
    t = chart_value_ticks(lo, hi, false, 9);
    EXPECT_EQ(labels(t), (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    // With values on both sides of zero the lower bound is rounded away from zero as well: -3.2
    // becomes -5 and 14.5 becomes 15.
    chart_axis_bounds(ChartValueRange{-3.2, 14.5, 14.5}, false, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, -5);
    EXPECT_DOUBLE_EQ(hi, 15);
    // One value: room around it; all zero: 0..1.
    chart_axis_bounds(ChartValueRange{5, 5, 5}, false, &lo, &hi);
    // Equal bounds would leave an axis of no height, and placing a value on it would divide by
    // zero. The exact margin is left open here; only that it lies on both sides is required.
    EXPECT_LT(lo, 5);
    EXPECT_GT(hi, 5);
    chart_axis_bounds(ChartValueRange{0, 0, 0}, false, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_GT(hi, 0);
    // 300 decades: every k-th decade, still at most 9 ticks.
    chart_axis_bounds(ChartValueRange{1e-5, 1e295, 1e-5}, true, &lo, &hi);
    t = chart_value_ticks(lo, hi, true, 9);
    // A tick at each decade would need 301 of them, so the stride has to grow with the range. The
    // lower limit of 2 guards against a stride so wide that the axis no longer shows its scale.
    EXPECT_LE(t.size(), 9u);
    EXPECT_GE(t.size(), 2u);
}

// Returns an empty series ready for chart_series_add. The caller owns it and gives it back with
// chart_series_free; a test that makes several series frees each one.
static ChartSeries make_series() {
    ChartSeries s;
    chart_series_init(&s);
    return s;
}

// Adds up the columns of all runs, so that the limit on a plot's size holds for the whole plot and
// not just for one unbroken piece of line.
static size_t points(const ChartPlot& p) {
    size_t n = 0;
    for (const auto& run : p.runs) n += run.size();
    return n;
}

// A million rows at 2 s intervals share 880 columns, more than a thousand rows to each. A median
// would hide a single odd row, so the spike and the dip can only survive in a column's hi and lo.
// The number of buckets stays at CHART_BUCKETS however many rows come.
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
    EXPECT_EQ(p.runs.size(), 1u);  // no gap
    EXPECT_LE(points(p), 880u);
    // The starting values lie outside what the rows are expected to show on that side, so the
    // first column already replaces both: the highest is above 0 and the lowest far below 1e9.
    double max = 0, min = 1e9;
    for (const ChartColumn& q : p.runs[0]) {
        max = std::max(max, q.hi);
        min = std::min(min, q.lo);
    }
    EXPECT_EQ(max, 5000);
    EXPECT_EQ(min, 0.001);
    ASSERT_EQ(p.red.size(), 1u);
    // The marker carries the time of the red record itself, not the start of the bucket or column
    // that absorbed it.
    EXPECT_EQ(p.red[0].t, t0 + 2 * 777777);
    chart_series_free(&s);
}

// Rows are placed by their time and not by their arrival. The second hundred lies a day before the
// first, so it extends the series backwards and becomes the first run of the plot, with its value
// 2 to the left of the earlier added 1.
TEST(ChartSeries, TimeGoingBackwardsIsPlacedByTime) {
    ChartSeries s = make_series();
    const int64_t t0 = at(2026, 6, 1);
    for (int i = 0; i < 100; ++i) chart_series_add(&s, t0 + 10 * i, 1, false);
    // The clock was set back a day and recording went on.
    for (int i = 0; i < 100; ++i) chart_series_add(&s, t0 - 86400 + 10 * i, 2, false);
    // The start moves back to the later added rows, while the end stays at the first hundred's
    // last row, 99 steps of 10 s after t0.
    EXPECT_EQ(s.t_min, t0 - 86400);
    EXPECT_EQ(s.t_max, t0 + 990);
    ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 500);
    ASSERT_EQ(p.runs.size(), 2u);  // the day between is a gap
    EXPECT_EQ(p.runs[0].front().median, 2);
    EXPECT_EQ(p.runs[1].back().median, 1);
    for (const auto& line : p.runs)
        for (size_t i = 1; i < line.size(); ++i) EXPECT_LE(line[i - 1].t, line[i].t);
    chart_series_free(&s);
}

// The limit is five times the median interval and still belongs to the line: with records every 10
// s, a hole of 50 s is bridged and one of 51 s breaks it.
TEST(ChartSeries, AGapLongerThanFiveMedianIntervalsBreaksTheLine) {
    struct Case { int64_t hole; size_t lines; };
    // Records every 10 s; one interval of `hole` seconds in the middle.
    const Case cases[] = {{10, 1}, {50, 1}, {51, 2}, {3600, 2}};
    for (const Case& c : cases) {
        ChartSeries s = make_series();
        int64_t t = at(2026, 3, 1);
        for (int i = 0; i < 200; ++i) {
            chart_series_add(&s, t, 1 + i % 3, false);
            // The hole falls once, between the hundredth record and the next. The other 198
            // intervals stay at 10 s, so the median stays 10 and the limit 50 whatever the size of
            // the hole.
            t += i == 99 ? c.hole : 10;
        }
        EXPECT_EQ(chart_gap_limit(chart_intervals_median(*s.intervals)), 50);
        // Enough columns that the hole falls between columns.
        ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 400);
        EXPECT_EQ(p.runs.size(), c.lines) << "hole " << c.hole;
        chart_series_free(&s);
    }
}

// Runs at different periods in one diary: the line breaks at a pause judged
// against the intervals around it, not at a change of period.
TEST(ChartSeries, AChangeOfPeriodDoesNotBreakTheLine) {
    // Each step is the interval that leads to a record, so a run of one record stands for a single
    // odd interval. One limit for the whole diary would fail the second case: its 100 intervals of
    // 10 s outnumber the 99 of 60 s, the median would be 10 and the limit 50, and the line would
    // break at each 60 s step. Judged by its neighbours, 400 s among 60 s breaks (limit 300) and
    // 45 s among 10 s does not (limit 50).
    struct Run { int count; int64_t step; };
    struct Case { const char* what; std::vector<Run> runs; size_t lines; };
    const Case cases[] = {
        {"10 s, then 60 s", {{100, 10}, {100, 60}}, 1},
        {"60 s, then 10 s", {{100, 60}, {100, 10}}, 1},
        {"10 s, 60 s, 10 s", {{60, 10}, {60, 60}, {60, 10}}, 1},
        {"10 s, an hour's pause, 60 s", {{100, 10}, {1, 3600}, {99, 60}}, 2},
        {"60 s, a 400 s hole, 60 s", {{100, 60}, {1, 400}, {99, 60}}, 2},
        {"10 s, 45 s once, 10 s", {{100, 10}, {1, 45}, {99, 10}}, 1},
    };
    for (const Case& c : cases) {
        ChartSeries s = make_series();
        int64_t t = at(2026, 3, 1);
        bool first = true;
        for (const Run& r : c.runs)
            for (int i = 0; i < r.count; ++i) {
                // No step is taken before the very first record. The flag lives outside both
                // loops, so the first record of a later run is already reached by that run's own
                // step.
                if (!first) t += r.step;
                first = false;
                chart_series_add(&s, t, 1 + i % 3, false);
            }
        // Columns narrower than the shortest step: every interval lies between columns.
        int columns = static_cast<int>((s.t_max - s.t_min) / 5);
        ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, columns);
        EXPECT_EQ(p.runs.size(), c.lines) << c.what;
        chart_series_free(&s);
    }
}

// A marker needs a red record in the column, so fifty ordinary rows give none. Two red rows at the
// same second share one marker, which stands at the higher value, 9.
TEST(ChartSeries, RedMarkersOnlyWhereRecordsWereRedAtTheirHighest) {
    ChartSeries s = make_series();
    int64_t t = at(2026, 3, 1);
    for (int i = 0; i < 50; ++i) chart_series_add(&s, t + i, 1, false);
    ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, 100);
    EXPECT_TRUE(p.red.empty());
    chart_series_add(&s, t + 50, 7, true);
    chart_series_add(&s, t + 50, 9, true);  // same column: the highest marks it
    // A plot is a picture of the series at the moment it was asked for; after more rows it has to
    // be made again, with the new t_max.
    p = chart_series_plot(s, s.t_min, s.t_max, 100);
    ASSERT_EQ(p.red.size(), 1u);
    EXPECT_EQ(p.red[0].v, 9);
    chart_series_free(&s);
}

// chart_intervals_clear comes before the first use and also empties the counts for the second
// half. With nothing counted the median is 0, which callers can tell from a real interval.
TEST(ChartIntervals, MedianAndSumsBelowAndAboveTheExactRange) {
    ChartIntervals* h = new ChartIntervals;
    chart_intervals_clear(h);
    EXPECT_EQ(chart_intervals_median(*h), 0);
    for (int64_t v : {2, 2, 3, 100000, 2, 5}) chart_intervals_add(h, v);
    // A negative interval, from a clock that was set back, is dropped altogether: the total
    // remains 6 and the median does not move.
    chart_intervals_add(h, -4);  // backwards: not an interval
    EXPECT_EQ(h->total, 6u);
    // In order the six are 2, 2, 2, 3, 5, 100000. The two middle ones are 2 and 3, and the result
    // is 2: an even count is not averaged upwards, and the one long interval has no pull.
    EXPECT_EQ(chart_intervals_median(*h), 2);
    // Within 10 s each counts itself; the long one counts as 1 s.
    EXPECT_DOUBLE_EQ(chart_intervals_sum_within(*h, 10, 1), 2 + 2 + 3 + 2 + 5 + 1);
    chart_intervals_clear(h);
    for (int i = 0; i < 5; ++i) chart_intervals_add(h, 7200);  // above the exact bins
    // Intervals this long do not have a bin of their own, so the median is only required to come
    // within a second of 7200.
    EXPECT_NEAR(static_cast<double>(chart_intervals_median(*h)), 7200, 1);
    delete h;
}

TEST(ChartSvg, TitleIsEscapedAndNothingFromTheDiaryBecomesMarkup) {
    EXPECT_EQ(chart_xml_escape("VRX <b>&\"'</b>"), "VRX &lt;b&gt;&amp;&quot;&#39;&lt;/b&gt;");
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, \x01b would be the single character 0x1B.
    EXPECT_EQ(chart_xml_escape("a\x01" "b"), "a b");             // XML cannot carry it
    // 0xC3 opens a two-byte character, but 0x28 is no continuation byte. Only the broken lead byte
    // turns into the replacement character; the parenthesis after it is kept.
    EXPECT_EQ(chart_xml_escape("\xC3\x28"), "\xEF\xBF\xBD(");    // broken UTF-8
    EXPECT_EQ(chart_xml_escape("µSv·²"), "µSv·²");
    // The limit counts characters, not bytes: the five letters take ten bytes, and three whole
    // letters remain. The ellipsis comes on top of the limit, and a text that just fits is
    // returned unchanged.
    EXPECT_EQ(chart_shorten("абвгд", 3), "абв…");
    EXPECT_EQ(chart_shorten("abc", 3), "abc");

    ChartSeries s = make_series();
    chart_series_add(&s, at(2026, 1, 1), 1, false);
    chart_series_add(&s, at(2026, 1, 1, 0, 0, 10), 2, false);
    ChartOptions o;
    chart_options_default(&o);
    o.title = "Dev <script>alert(1)</script> & \"co\"";
    std::string svg = chart_svg(s, o);
    // Two checks are needed: the raw tag must be absent, and the escaped text present. Without the
    // second, a chart that simply dropped the title would pass.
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

// The x coordinates of the first and the last point of the chart's line.
static std::pair<double, double> line_ends(const std::string& svg) {
    size_t at = svg.find("<polyline points=\"");
    if (at == std::string::npos) return {-1, -1};
    // 18 is the length of the searched text up to and including the opening quote, so the
    // substring starts at the first coordinate. Change both together.
    at += 18;
    size_t end = svg.find('"', at);
    std::string points = svg.substr(at, end - at);
    // Points are written as "x,y" pairs with spaces between them, and stod stops at the comma, so
    // it returns x alone. With a single point there is no space: npos + 1 wraps to 0 and the last
    // x equals the first.
    double first = std::stod(points);
    double last = std::stod(points.substr(points.find_last_of(' ') + 1));
    return {first, last};
}

// --from/--to: the records kept fill the time axis; the asked span is said.
TEST(ChartSvg, AnAskedSpanDrawsTheRecordsKeptAndSaysWhatWasAsked) {
    ChartSeries s = make_series();
    // Three days of records, every ten minutes, in a three-week span asked.
    const int64_t t0 = at(2026, 12, 8);
    for (int64_t t = t0; t <= t0 + 3 * 86400; t += 600) chart_series_add(&s, t, 1 + (t / 600) % 3, false);
    // The notes asked for on one side only end with the "<" of the closing tag. Without it, "from
    // 2026-12-01 00:00:00" would also match a note that goes on with a "to" part.
    struct Case { bool from, to; const char* note; };
    const Case cases[] = {
        {true, true, "Records asked for: from 2026-12-01 00:00:00 to 2026-12-21 23:59:59"},
        {true, false, "Records asked for: from 2026-12-01 00:00:00<"},
        {false, true, "Records asked for: to 2026-12-21 23:59:59<"},
    };
    for (const Case& c : cases) {
        ChartOptions o;
        chart_options_default(&o);
        // Both times are set in each case and only the flags differ, so a time whose flag is off
        // must stay out of the note. The records cover three days of the span, and the line still
        // has to reach both edges of the plot.
        o.have_from = c.from;
        o.have_to = c.to;
        o.from = at(2026, 12, 1);
        o.to = at(2026, 12, 21, 23, 59, 59);
        std::string svg = chart_svg(s, o);
        auto [first, last] = line_ends(svg);
        // The plot runs from x = 80 to 936 at the default width.
        EXPECT_NEAR(first, 80, 2) << c.note;
        EXPECT_NEAR(last, 936, 2) << c.note;
        EXPECT_NE(svg.find(c.note), std::string::npos) << c.note;
    }
    ChartOptions o;
    chart_options_default(&o);
    // With neither flag set, as the defaults leave them, the chart carries no such note.
    EXPECT_EQ(chart_svg(s, o).find("Records asked for"), std::string::npos);
    chart_series_free(&s);
}

// A title of several instruments that does not fit on one line takes more
// lines, broken between the instruments, and is not cut.
TEST(ChartSvg, TitleOfTwoInstrumentsIsShownWhole) {
    ChartSeries s = make_series();
    chart_series_add(&s, at(2026, 1, 1), 1, false);
    chart_series_add(&s, at(2026, 1, 1, 0, 0, 10), 2, false);
    const std::string a = "DKS-TEST No. 1234567, calibrated 2026-11-02, room 3 shelf left",
                      b = "DKS-TEST No. 7654321, calibrated 2026-10-15, field kit number two";
    // At about 9 px a character the first title, 130 characters, needs some 1170 px and is broken
    // at " / ", which then appears on neither line. The other two fit within 960 px (68 characters
    // take about 612) and stay on one line although they hold the same separator.
    struct Case { int width; std::string title; std::vector<std::string> lines; };
    const Case cases[] = {
        {960, a + " / " + b, {a, b}},
        {960, "A / B", {"A / B"}},
        {960, "DKS / " + a, {"DKS / " + a}},
    };
    for (const Case& c : cases) {
        ChartOptions o;
        chart_options_default(&o);
        o.width = c.width;
        o.title = c.title;
        std::string svg = chart_svg(s, o);
        EXPECT_EQ(svg.find("…"), std::string::npos) << c.title;
        // The search for each line starts where the one before was found, so the lines must stand
        // in the title's order. A line that is missing leaves the position alone, and the next one
        // is still looked for properly.
        size_t from = 0;
        for (const std::string& line : c.lines) {
            size_t at = svg.find("font-weight=\"bold\">" + line + "</text>", from);
            EXPECT_NE(at, std::string::npos) << line;
            from = at == std::string::npos ? from : at;
        }
        // Counts all bold texts, so an extra title line fails the test too. It relies on bold
        // being used for nothing but the title in these charts.
        EXPECT_EQ(count(svg, "font-weight=\"bold\""), static_cast<int>(c.lines.size())) << c.title;
    }
    chart_series_free(&s);
}

TEST(ChartSvg, LineRedMarkersScaleAndBoundedSize) {
    // Left to itself the scale follows the values: 0.3 / 0.1 = 3 stays linear and 500 / 0.01 =
    // 50000 turns logarithmic. An explicit choice wins in both directions, as the last two cases
    // show.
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
        // Checks absence as well as presence, so the red colour may not be used for any other part
        // of the chart. The one red row, number 1000, is even and so holds the higher value.
        EXPECT_EQ(svg.find(CHART_RED_COLOUR) != std::string::npos, c.red);
        EXPECT_EQ(svg.find("logarithmic scale") != std::string::npos, c.log);
        EXPECT_NE(svg.find("Gamma, µSv/h"), std::string::npos);
        EXPECT_LT(svg.size(), 200000u);  // whatever the rows
        // Rows exactly 5 s apart leave no gap, so there must be a single line.
        EXPECT_EQ(count(svg, "<polyline"), 1);
        chart_series_free(&s);
    }
}

TEST(ChartSvg, ValuesAtOrBelowZeroOnALogAxisAndNoRecords) {
    ChartSeries s = make_series();
    // Every tenth value is 0 and the others run from 0.05 to 4.95. Their ratio is 99, just under
    // the 100 at which the automatic choice would change to a logarithmic scale.
    for (int i = 0; i < 100; ++i) chart_series_add(&s, at(2026, 1, 1) + i, i % 10 ? 0.05 * i : 0, false);
    ChartOptions o;
    chart_options_default(&o);
    std::string svg = chart_svg(s, o);  // 0.05..4.95 and zeros: linear
    EXPECT_EQ(svg.find("logarithmic"), std::string::npos);
    // Forcing the scale makes the zeros a problem, as they have no logarithm. They are drawn on
    // the bottom edge and the chart says so; the search for "nan" makes sure none of them reached
    // a coordinate unhandled.
    o.scale = CHART_SCALE_LOG;
    svg = chart_svg(s, o);
    EXPECT_NE(svg.find("values ≤ 0 drawn on the bottom edge"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    chart_series_free(&s);

    // The options still ask for a logarithmic scale here. With no positive value there is nothing
    // to build one from, so the chart falls back to a linear scale and names the reason.
    ChartSeries zeros = make_series();
    chart_series_add(&zeros, at(2026, 1, 1), 0, false);
    svg = chart_svg(zeros, o);  // log asked for, nothing above zero
    EXPECT_NE(svg.find("no values above zero: linear scale"), std::string::npos);
    chart_series_free(&zeros);

    // An empty series still yields a chart, with a message in the chosen language (0 is Russian, 1
    // English) in place of a line.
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
    // This row counts among the Gamma records but not among the valued ones, hence 10 and 9 below.
    // Its time still counts: it ends the red stretch that began at 3670 s after 5 s.
    diary_stats_add(&s, 1, true, t0 + 3675, false, 0, false);      // Gamma with no number
    // A row without a mode belongs to none of the per-mode figures, but it is part of the total
    // and its time becomes the latest one, t0 + 3700.
    diary_stats_add(&s, -1, true, t0 + 3700, false, 0, false);     // no mode
    // A name that comes again is not added a second time, and the names keep the order in which
    // they first appeared.
    diary_stats_instrument(&s, "A");
    diary_stats_instrument(&s, "B");
    diary_stats_instrument(&s, "A");
    diary_stats_finish(&s);

    const DiaryModeStats& g = s.mode[1];
    EXPECT_EQ(s.total, 12u);
    EXPECT_EQ(s.unknown_mode, 1u);
    EXPECT_EQ(g.records, 10u);
    EXPECT_EQ(g.valued, 9u);
    EXPECT_DOUBLE_EQ(g.min, 0.1);
    EXPECT_DOUBLE_EQ(g.max, 0.9);
    // The nine valued rows add up to 3.3. The row without a number must not enter as a zero, which
    // would divide by 10 instead.
    EXPECT_NEAR(g.mean, 3.3 / 9, 1e-12);
    EXPECT_EQ(g.red, 4u);
    // A crossing is a change from not red to red: at 10, 60 and 3670 s. The row at 20 s continues
    // the first one.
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
    // The plain sum would be 1e309, beyond the largest double of about 1.8e308, so adding up first
    // and dividing afterwards would give infinity. The mean has to be kept in a form that never
    // holds the full sum.
    for (int i = 0; i < 1000; ++i) diary_stats_add(&s, 1, true, i, true, 1e306, false);
    EXPECT_TRUE(std::isfinite(s.mode[1].mean));
    EXPECT_NEAR(s.mode[1].mean / 1e306, 1, 1e-9);
    // Names beyond the limit are not stored, only counted, so memory stays bounded and the two
    // figures together still account for all 10000.
    for (int i = 0; i < 10000; ++i) diary_stats_instrument(&s, "device " + std::to_string(i));
    EXPECT_EQ(s.instruments.size(), DIARY_STATS_MAX_INSTRUMENTS);
    EXPECT_EQ(s.more_instruments, 10000u - DIARY_STATS_MAX_INSTRUMENTS);
    diary_stats_free(&s);
}

TEST(ChartSvg, ExtremeTimesAndValuesStayFiniteAndBounded) {
    // Each case aims at one way to lose finite numbers: a span of no time or no height, a range
    // from -1e308 to 1e308 whose difference overflows, and two denormals so small that both
    // literals round to the same double.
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
            // All rows are red, so the check for the red colour below proves that a marker was
            // drawn in each case.
            for (const auto& [t, v] : c.rows) chart_series_add(&s, t, v, true);
            ChartOptions o;
            chart_options_default(&o);
            o.scale = scale;
            std::string svg = chart_svg(s, o);
            // The whole text is searched, so a new label that merely contains the letters "nan" or
            // "inf" would fail here as well.
            EXPECT_EQ(svg.find("nan"), std::string::npos) << svg.substr(0, 2000);
            EXPECT_EQ(svg.find("inf"), std::string::npos) << svg.substr(0, 2000);
            EXPECT_LT(svg.size(), 20000u);
            EXPECT_NE(svg.find(CHART_RED_COLOUR), std::string::npos);
            EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
            chart_series_free(&s);
        }
    }
}

// The exact median as the sketch defines it: the middle value, or the mean of
// the two middle ones.
static double exact_median(std::vector<double> v) {
    // The values come in as a copy, so sorting them leaves the caller's order alone. There must be
    // at least one value.
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    // std::midpoint takes the mean without adding first, so two values near the end of the double
    // range do not overflow.
    return n % 2 ? v[n / 2] : std::midpoint(v[n / 2 - 1], v[n / 2]);
}

// Adds the values in the order given. The sketch takes the lowest and highest value from its
// caller, so they are worked out here; the list must not be empty.
static double sketch_median(const std::vector<double>& v) {
    ChartSketch k{};
    for (double x : v) chart_sketch_add(&k, x);
    return chart_sketch_median(k, *std::min_element(v.begin(), v.end()),
                               *std::max_element(v.begin(), v.end()));
}

TEST(ChartSketch, FewValuesGiveTheExactMedian) {
    std::vector<double> sixty_four;
    // 29 and 64 share no factor, so i * 29 % 64 runs through all 64 remainders once: distinct
    // values, in a scrambled order rather than a rising one.
    for (int i = 0; i < CHART_SKETCH_BINS; ++i) sixty_four.push_back(0.1 + 0.37 * ((i * 29) % 64));
    const std::vector<std::vector<double>> cases = {
        {0.12},
        {3, 1, 2},
        {4, 1, 3, 2},                      // even: the mean of 2 and 3
        {-2, -7, 0, 5},                    // across zero
        {0, 0, 0, -0.0},
        {1e-300, 1e300},                   // the mean of the two, no overflow
        {-1e308, 1e308, 1e308},
        {0.13, 0.13, 0.13, 9.5, 0.14},     // repeats count as often as they come
        {5e-324, 1e-320, 2.5e6},           // denormals
        sixty_four,                        // as many distinct values as bins
    };
    for (const std::vector<double>& v : cases) {
        EXPECT_EQ(sketch_median(v), exact_median(v)) << v.size() << " values from " << v[0];
    }
    // Merged in pieces, as buckets and columns merge: still exact.
    ChartSketch a{}, b{}, c{};
    // Odd and even positions go to different sketches, so the two parts overlap in range. Together
    // they hold 30 distinct values, few enough for the merged sketch to stay exact.
    for (int i = 0; i < 30; ++i) chart_sketch_add(i % 2 ? &a : &b, sixty_four[i]);
    chart_sketch_merge(&c, a, CHART_SKETCH_BINS);
    chart_sketch_merge(&c, b, CHART_SKETCH_BINS);
    std::vector<double> first30(sixty_four.begin(), sixty_four.begin() + 30);
    // The limits passed are far wider than the values, and the result must not depend on them
    // while the sketch is exact.
    EXPECT_EQ(chart_sketch_median(c, -1e9, 1e9), exact_median(first30));
    ChartSketch none{};
    // An empty sketch gives 0 and not an undefined value.
    EXPECT_EQ(chart_sketch_median(none, 0, 0), 0);
}

TEST(ChartSketch, ManyValuesStayWithinTheStatedErrorAndInBoundedBins) {
    struct Case { const char* what; int n; double lo, spread; bool log_uniform; double outliers; };
    // The bound (1 + log2 F) / (B - 1) for a spread F, and a tighter figure
    // where values crowd: a diary's noise within a factor of 1.5.
    const Case cases[] = {
        {"noise 0.096..0.144", 20000, 0.096, 1.5, false, 0},
        {"noise with 3 % red and bursts", 20000, 0.096, 1.5, false, 0.03},
        {"log-uniform 0.1..10", 20000, 0.1, 100, true, 0},
        {"log-uniform over 12 decades", 20000, 1e-6, 1e12, true, 0},
        {"below zero", 5000, -20, 1.25, false, 0},
    };
    // A fixed seed makes each run see the same values, so a failure can be repeated. The
    // multiplication wraps at 64 bits by design; the top 53 bits divided by 2^53 give a number
    // from 0 up to but not including 1.
    uint64_t seed = 7;
    auto uniform = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (const Case& c : cases) {
        std::vector<double> v;
        ChartSketch k{};
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i < c.n; ++i) {
            double u = uniform();
            // In the linear form the spread scales the start, which also works below zero: -20
            // with a spread of 1.25 runs from -20 to -25.
            double x = c.log_uniform ? c.lo * std::pow(c.spread, u) : c.lo * (1 + (c.spread - 1) * u);
            // One outlier in ten jumps to 2.5e6 and the others are multiplied by 40. They are left
            // out of the case's spread on purpose: few as they are, they must not loosen the error
            // allowed for the median. Cases without outliers draw no extra random numbers.
            if (c.outliers > 0 && uniform() < c.outliers) x = uniform() < 0.1 ? 2.5e6 : x * 40;
            v.push_back(x);
            chart_sketch_add(&k, x);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            // Checked after every value, so the limit may not be passed even for a moment between
            // two additions.
            ASSERT_LE(k.bins.size(), static_cast<size_t>(CHART_SKETCH_BINS));
        }
        double exact = exact_median(v), got = chart_sketch_median(k, lo, hi);
        // With 64 bins a spread of 1.5 allows (1 + 0.585) / 63, about 2.5 %, and a spread of 100
        // about 12 %. For the narrow cases the next check tightens this to 2 %.
        double bound = (1 + std::log2(c.spread)) / (CHART_SKETCH_BINS - 1);
        double error = std::fabs(got - exact) / std::fabs(exact);
        EXPECT_LE(error, bound) << c.what << ": " << got << " for " << exact;
        if (c.spread < 2) {
            EXPECT_LE(error, 0.02) << c.what;
        }
        std::printf("  %-32s median error %.3f %% (bound %.1f %%), level %d\n", c.what, 100 * error,
                    100 * bound, k.level);
    }
}

// The columns' medians of a whole series against the exact medians of the
// same rows, grouped into buckets and columns as the series groups them.
TEST(ChartSketch, ColumnMediansOfASeriesAgainstTheExactOnes) {
    struct Case { int rows; double tolerance; };
    const Case cases[] = {
        {2000, 0},       // one or two rows per column: exact
        {30000, 0},      // about 34 per column: still exact
        {1000000, 0.02}, // over a thousand per column: the sketch's error
    };
    const int COLUMNS = 880;
    for (const Case& c : cases) {
        ChartSeries s = make_series();
        const int64_t t0 = at(2026, 1, 1);
        uint64_t seed = 3;
        std::vector<std::pair<int64_t, double>> rows;
        for (int i = 0; i < c.rows; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
            // The level climbs by up to 30 % over 43200 rows and then starts again, with noise of
            // 20 % either way and a row 40 times too high in every 97. All values are positive, so
            // the relative error below never divides by zero.
            double v = 0.12 * (1 + 0.3 * (i % 43200) / 43200.0) * (0.8 + 0.4 * u);
            if (i % 97 == 3) v *= 40;
            rows.push_back({t0 + i, v});
            chart_series_add(&s, t0 + i, v, false);
        }
        ChartPlot p = chart_series_plot(s, s.t_min, s.t_max, COLUMNS);
        // Bucket by the series' own grid, then each bucket's column by its
        // first time, as the plot places them.
        std::map<int64_t, std::vector<double>> buckets;
        std::map<int64_t, int64_t> first;
        for (const auto& [t, v] : rows) {
            // Origin and width are read only after the last row is in, when the grid is final.
            // Floor division matters for times before the origin: with a width of 10, -1 belongs
            // to bucket -1, while plain division would put it in bucket 0.
            int64_t b = civil_floor_div(t - s.origin, s.width);
            buckets[b].push_back(v);
            if (!first.count(b) || t < first[b]) first[b] = t;
        }
        std::map<int, std::vector<double>> columns;
        double span = static_cast<double>(s.t_max - s.t_min);
        for (const auto& [b, values] : buckets) {
            double x = static_cast<double>(first[b] - s.t_min) / span * COLUMNS;
            // The row at t_max gives exactly COLUMNS, one past the last column, and is pulled back
            // into it.
            int col = std::min(COLUMNS - 1, static_cast<int>(x));
            columns[col].insert(columns[col].end(), values.begin(), values.end());
        }
        ASSERT_EQ(p.runs.size(), 1u);
        ASSERT_EQ(p.runs[0].size(), columns.size());
        double worst = 0;
        size_t i = 0;
        // The map runs through its columns in rising order and holds only those with values, just
        // as the run does, so one counter pairs the two.
        for (const auto& [col, values] : columns) {
            const ChartColumn& got = p.runs[0][i++];
            double exact = exact_median(values);
            EXPECT_EQ(got.count, values.size());
            EXPECT_LE(got.lo, got.median);
            EXPECT_LE(got.median, got.hi);
            worst = std::max(worst, std::fabs(got.median - exact) / exact);
        }
        // A tolerance of 0 asks for equality to the last bit, not for a small error.
        if (c.tolerance == 0)
            EXPECT_EQ(worst, 0) << c.rows << " rows";
        else
            EXPECT_LE(worst, c.tolerance) << c.rows << " rows";
        std::printf("  %d rows: worst column median error %.3f %%\n", c.rows, 100 * worst);
        chart_series_free(&s);
    }
}

TEST(ChartValues, EveryTickOfAnAxisInOneStyle) {
    // One tick outside the plain range changes the style of all: 50000 is still written out, while
    // 100000 puts the whole axis into powers. A linear axis shares the power of its largest tick,
    // so 20000 reads 0.2×10⁵ and not 2×10⁴, and zero stays "0". A logarithmic axis of 24 decades
    // with at most 9 ticks labels every third one.
    struct Case { double lo, hi; bool log; int max; std::vector<std::string> want; };
    const Case cases[] = {
        {0.01, 1000, true, 9, {"0.01", "0.1", "1", "10", "100", "1000"}},
        {1, 10000, true, 9, {"1", "10", "100", "1000", "10000"}},
        // One tick beyond the plain range: every tick a power of ten.
        {0.1, 1e7, true, 9, {"10⁻¹", "10⁰", "10¹", "10²", "10³", "10⁴", "10⁵", "10⁶", "10⁷"}},
        {1e-4, 1, true, 9, {"10⁻⁴", "10⁻³", "10⁻²", "10⁻¹", "10⁰"}},
        {1e-12, 1e12, true, 9, {"10⁻¹²", "10⁻⁹", "10⁻⁶", "10⁻³", "10⁰", "10³", "10⁶", "10⁹", "10¹²"}},
        {0, 1, false, 9, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
        {-5, 15, false, 9, {"-5", "0", "5", "10", "15"}},
        {0, 50000, false, 9, {"0", "10000", "20000", "30000", "40000", "50000"}},
        {0, 100000, false, 9, {"0", "0.2×10⁵", "0.4×10⁵", "0.6×10⁵", "0.8×10⁵", "1×10⁵"}},
        {0, 2.5e6, false, 9,
         {"0", "0.5×10⁶", "1×10⁶", "1.5×10⁶", "2×10⁶", "2.5×10⁶"}},
        {0, 0.0005, false, 9, {"0", "1×10⁻⁴", "2×10⁻⁴", "3×10⁻⁴", "4×10⁻⁴", "5×10⁻⁴"}},
        {0, 0.008, false, 9, {"0", "0.001", "0.002", "0.003", "0.004", "0.005", "0.006", "0.007", "0.008"}},
        // Steps finer than 0.001: every tick with the largest one's power.
        {0.001, 0.005, false, 9,
         {"1×10⁻³", "1.5×10⁻³", "2×10⁻³", "2.5×10⁻³", "3×10⁻³", "3.5×10⁻³", "4×10⁻³", "4.5×10⁻³", "5×10⁻³"}},
        {-3e9, 3e9, false, 9, {"-3×10⁹", "-2×10⁹", "-1×10⁹", "0", "1×10⁹", "2×10⁹", "3×10⁹"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(chart_value_ticks(c.lo, c.hi, c.log, c.max)), c.want) << c.lo << ".." << c.hi;
}

TEST(ChartSvg, LeftOutRowsSaidInTheChartsLanguage) {
    // Russian has three forms, chosen by the last digits: 1, 21 take one, 3 and 104 the second, 5
    // the third. 11, 12 and 111 also take the third, because their last two digits outrank the
    // last one. The largest 64-bit count checks that the number is not narrowed on its way into
    // the text.
    struct Case { uint64_t rows; int language; const char* want; };
    const Case cases[] = {
        {1, 1, "1 row could not be read and is left out"},
        {3, 1, "3 rows could not be read and are left out"},
        {1, 0, "1 строка не прочитана и пропущена"},
        {3, 0, "3 строки не прочитаны и пропущены"},
        {5, 0, "5 строк не прочитаны и пропущены"},
        {11, 0, "11 строк не прочитаны и пропущены"},
        {12, 0, "12 строк не прочитаны и пропущены"},
        {21, 0, "21 строка не прочитана и пропущена"},
        {104, 0, "104 строки не прочитаны и пропущены"},
        {111, 0, "111 строк не прочитаны и пропущены"},
        {18446744073709551615ULL, 1, "18446744073709551615 rows could not be read and are left out"},
    };
    for (const Case& c : cases) EXPECT_EQ(chart_left_out_text(c.rows, c.language), c.want);

    ChartSeries s = make_series();
    for (int i = 0; i < 100; ++i) chart_series_add(&s, at(2026, 1, 1) + i, 1 + i % 3, false);
    ChartOptions o;
    chart_options_default(&o);
    // By default nothing was left out, and the chart is then silent about it. The ">" and "<" in
    // the searches below require the note to be a text of its own.
    EXPECT_EQ(chart_svg(s, o).find("left out"), std::string::npos);
    o.left_out = 3;
    std::string svg = chart_svg(s, o);
    EXPECT_NE(svg.find(">3 rows could not be read and are left out<"), std::string::npos);
    o.language = 0;
    o.left_out = 2;
    EXPECT_NE(chart_svg(s, o).find(">2 строки не прочитаны и пропущены<"), std::string::npos);
    // With no records the chart still says it.
    ChartSeries none = make_series();
    EXPECT_NE(chart_svg(none, o).find(">2 строки не прочитаны и пропущены<"), std::string::npos);
    chart_series_free(&none);
    chart_series_free(&s);
}

TEST(ChartSvg, AnySizeWithinBoundsAlwaysWithItsViewBox) {
    // Width, height and viewBox must carry the same figures after the size has been held to its
    // bounds: 100 by 50 comes out as the minimum in all of them.
    struct Case { int w, h, want_w, want_h; };
    const Case cases[] = {
        {960, 480, 960, 480},       {320, 200, 320, 200},     {1920, 1080, 1920, 1080},
        {100, 50, CHART_MIN_WIDTH, CHART_MIN_HEIGHT},  // held to the bounds
        {99999, 99999, CHART_MAX_WIDTH, CHART_MAX_HEIGHT},
    };
    ChartSeries s = make_series();
    for (int i = 0; i < 200000; ++i)
        chart_series_add(&s, at(2026, 1, 1) + 5 * i, i % 50 == 0 ? 9 : 0.1 + 0.001 * (i % 13), i % 5000 == 0);
    for (const Case& c : cases) {
        ChartOptions o;
        chart_options_default(&o);
        o.width = c.w;
        o.height = c.h;
        o.left_out = 7;
        o.title = std::string(300, 'T');
        std::string svg = chart_svg(s, o);
        char head[200];
        std::snprintf(head, sizeof head, "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\"", c.want_w,
                      c.want_h, c.want_w, c.want_h);
        EXPECT_NE(svg.find(head), std::string::npos) << head;
        // The band under the line, the markers over it.
        size_t band = svg.find(std::string("fill=\"") + CHART_BAND_COLOUR);
        size_t line = svg.find(std::string("stroke=\"") + CHART_LINE_COLOUR);
        size_t red = svg.find(std::string("<g fill=\"") + CHART_RED_COLOUR);
        ASSERT_NE(band, std::string::npos);
        ASSERT_NE(line, std::string::npos);
        ASSERT_NE(red, std::string::npos);
        // SVG paints in the order of the text, later shapes over earlier ones, so these positions
        // decide what stays visible.
        EXPECT_LT(band, line);
        EXPECT_LT(line, red);
        EXPECT_EQ(count(svg, "<polygon"), 1);
        EXPECT_EQ(count(svg, "<polyline"), 1);
        // The allowance grows with the width, as there is at most a column per pixel, and not with
        // the 200000 rows: 77600 bytes at a width of 960.
        EXPECT_LT(svg.size(), 60u * static_cast<size_t>(c.want_w) + 20000);
        // The title keeps inside the picture: about 9 px a character.
        size_t t = svg.find("font-weight=\"bold\">");
        // 19 is the length of the searched attribute with its closing bracket. What remains is
        // counted in bytes, and an ellipsis alone takes three, which the slack of three characters
        // below covers.
        size_t shown = svg.find("</text>", t) - t - 19;
        EXPECT_LE(static_cast<int>(shown) * 9, c.want_w + 9 * 3);
    }
    chart_series_free(&s);
}
