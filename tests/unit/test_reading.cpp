// Evaluation of a reading: texts, unit ranging, background, ratio, the
// threshold state and its crossings.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "link/device_status.h"
#include "present/reading.h"

namespace {

struct Background {
    double rate, breakpoint, slope, c0, c1, c2, c3, alpha_factor, beta_factor;
};
// s = 10 below a breakpoint of 100: linear, converted background 10 * 0.5 = 5.
constexpr Background kLinear{10, 100, 0.5, 0, 0, 0, 0, 2, 3};

struct Case {
    int mode, language;
    double value, threshold;
    Background bkg;
    const char* value_text;
    const char* background_text;
    const char* unit;
    int squared;
    double ratio;
    int over;
};

void set_background(const Background& b) {
    DeviceStatus& d = device_status;
    d.background_rate = b.rate;
    d.background_breakpoint = b.breakpoint;
    d.background_slope = b.slope;
    d.background_c0 = b.c0;
    d.background_c1 = b.c1;
    d.background_c2 = b.c2;
    d.background_c3 = b.c3;
    d.alpha_background_factor = b.alpha_factor;
    d.beta_background_factor = b.beta_factor;
}

void evaluate(int mode, int language, double value, double threshold, const Background& b) {
    device_status.mode = mode;
    device_status.language = language;
    set_background(b);
    evaluate_reading(value, threshold);
}

// Background settings that give a converted background of exactly 1500
// (linear, slope 150 at s = 10).
constexpr Background k1500{10, 100, 150, 0, 0, 0, 0, 1, 1};
// Cubic above the breakpoint: s = 2 > 1 gives 1*8 + 2*4 + 3*2 + 4 = 26.
constexpr Background kCubic{2, 1, 100, 4, 3, 2, 1, 1, 1};
// s equal to the breakpoint: linear, 2 * 100 = 200 (the cubic would give 26).
constexpr Background kAtBreakpoint{2, 2, 100, 4, 3, 2, 1, 1, 1};
// A background that converts below zero: shown as it is.
constexpr Background kNegative{10, 100, -0.25, 0, 0, 0, 0, 2, 2};

const Case kCases[] = {
    // Gamma in English: the ranging examples.
    {1, 1, 0.05, 10, kLinear, "0.05", "BKG = 5.00", "uSv/h", 0, 0.005, 0},
    {1, 1, 12.345, 10, kLinear, "12.3", "BKG = 5.0", "uSv/h", 0, 1, 1},
    {1, 1, 123.4, 1000, kLinear, " 123", "BKG = 5", "uSv/h", 0, 0.1234, 0},
    {1, 1, 1234.5, 10, kLinear, "1.23", "BKG = 0.01", "mSv/h", 0, 1, 1},
    {1, 1, 2500000, 10, kLinear, "2.50", "BKG = 0.00", "Sv/h", 0, 1, 1},
    {1, 1, 999.9, 1e6, kLinear, "1.00", "BKG = 0.01", "mSv/h", 0, 999.9 / 1e6, 0},
    {1, 1, 999.8, 1e6, kLinear, "1000", "BKG = 5", "uSv/h", 0, 999.8 / 1e6, 0},
    // The background takes the value's format, not its own.
    {1, 1, 0.1, 10, k1500, "0.10", "BKG = 1500.00", "uSv/h", 0, 0.01, 0},
    {1, 1, 50, 100, k1500, "50.0", "BKG = 1500.0", "uSv/h", 0, 0.5, 0},
    {1, 1, 1500, 1e6, k1500, "1.50", "BKG = 1.50", "mSv/h", 0, 0.0015, 0},
    // Russian prefix and units.
    {1, 0, 0.05, 10, kLinear, "0.05", "\xD4\xEE\xED = 5.00", "\xEC\xEA\xC7\xE2/\xF7", 0, 0.005, 0},
    {1, 0, 1234.5, 10, kLinear, "1.23", "\xD4\xEE\xED = 0.01", "\xEC\xC7\xE2/\xF7", 0, 1, 1},
    {2, 0, 2e6, 10, kLinear, "2.00", "\xD4\xEE\xED = 0.00", "\xC7\xE2", 0, 1, 1},
    // Any language but 0 is English.
    {1, -1, 0.05, 10, kLinear, "0.05", "BKG = 5.00", "uSv/h", 0, 0.005, 0},
    {1, 7, 0.05, 10, kLinear, "0.05", "BKG = 5.00", "uSv/h", 0, 0.005, 0},
    // Dose: no background; 999.95 takes a step, 99.99 does not but rounds to 100.0.
    {2, 1, 999.95, 2000, kLinear, "1.00", "BKG = 0.00", "mSv", 0, 999.95 / 2000, 0},
    {2, 1, 99.99, 200, kLinear, "100.0", "BKG = 0.0", "uSv", 0, 99.99 / 200, 0},
    {2, 1, 5, 2, kLinear, "5.00", "BKG = 0.00", "uSv", 0, 1, 1},
    // Scan: whole counts, background rate unconverted.
    {0, 1, 12.7, 100, kLinear, "13", "BKG = 10", "1/sec", 0, 0.127, 0},
    {0, 0, 12.7, 100, kLinear, "13", "\xD4\xEE\xED = 10", "1/\xF1\xE5\xEA", 0, 0.127, 0},
    // Alpha and Beta: per minute and square centimetre, background times the factor.
    {3, 1, 5, 10, kLinear, "5.00", "BKG = 10.00", "1/min\x95" "cm", 1, 0.5, 0},
    {4, 1, 5, 10, kLinear, "5.00", "BKG = 15.00", "1/min\x95" "cm", 1, 0.5, 0},
    {4, 0, 5, 10, kLinear, "5.00", "\xD4\xEE\xED = 15.00", "1/\xEC\xE8\xED\x95\xF1\xEC", 1, 0.5, 0},
    // The cubic above the breakpoint, the linear rule at it.
    {1, 1, 0.05, 10, kCubic, "0.05", "BKG = 26.00", "uSv/h", 0, 0.005, 0},
    {1, 1, 0.05, 10, kAtBreakpoint, "0.05", "BKG = 200.00", "uSv/h", 0, 0.005, 0},
    // Negative values count as 0: never over, empty bar; -0 prints as 0 too.
    {0, 1, -3.2, 10, kLinear, "0", "BKG = 10", "1/sec", 0, 0, 0},
    {1, 1, -3.2, 10, kLinear, "0.00", "BKG = 5.00", "uSv/h", 0, 0, 0},
    {2, 1, -1e9, 10, kLinear, "0.00", "BKG = 0.00", "uSv", 0, 0, 0},
    {3, 1, -5, 10, kLinear, "0.00", "BKG = 10.00", "1/min\x95" "cm", 1, 0, 0},
    {1, 1, -0.0, 10, kLinear, "0.00", "BKG = 5.00", "uSv/h", 0, 0, 0},
    {0, 1, -0.0, 10, kLinear, "0", "BKG = 10", "1/sec", 0, 0, 0},
    // The background itself is not clamped.
    {3, 1, 1, 10, kNegative, "1.00", "BKG = -5.00", "1/min\x95" "cm", 1, 0.1, 0},
    // Threshold 0 (or up to 0.001): a full bar; 0 is not over it, anything above is.
    {1, 1, 0, 0, kLinear, "0.00", "BKG = 5.00", "uSv/h", 0, 1, 0},
    {1, 1, 0.0001, 0, kLinear, "0.00", "BKG = 5.00", "uSv/h", 0, 1, 1},
    {0, 1, 0.0005, 0.001, kLinear, "0", "BKG = 10", "1/sec", 0, 1, 0},
    // A value equal to its threshold is not over and fills the bar.
    {1, 1, 10, 10, kLinear, "10.0", "BKG = 5.0", "uSv/h", 0, 1, 0},
    {0, 1, 7, 7, kLinear, "7", "BKG = 10", "1/sec", 0, 1, 0},
    // Past two steps ranging stops: shown in whole sieverts, undivided further.
    {1, 1, 2e9, 1e12, kLinear, "2000", "BKG = 0", "Sv/h", 0, 0.002, 0},
    {2, 1, 1234567890, 1e12, kLinear, "1235", "BKG = 0", "Sv", 0, 1234567890 / 1e12, 0},
    {1, 1, 999.9e6, 1e12, kLinear, "1000", "BKG = 0", "Sv/h", 0, 999.9e6 / 1e12, 0},
    // A mode this program does not know: the number alone, no unit, no background.
    {-1, 1, 12.345, 10, kLinear, "12.35", "BKG = 0.00", "", 0, 1, 1},
    {9, 0, 1, 10, kLinear, "1.00", "\xD4\xEE\xED = 0.00", "", 0, 0.1, 0},
};

TEST(Reading, TableOfCases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " language " << c.language
                                        << " value " << c.value << " threshold " << c.threshold);
        evaluate(c.mode, c.language, c.value, c.threshold, c.bkg);
        EXPECT_EQ(std::string(reading.value_text), c.value_text);
        EXPECT_EQ(std::string(reading.background_text), c.background_text);
        EXPECT_EQ(std::string(reading.unit_text), c.unit);
        EXPECT_EQ(reading.unit_squared, c.squared);
        EXPECT_DOUBLE_EQ(reading.ratio, c.ratio);
        EXPECT_EQ(reading.over_threshold.load(), c.over);
    }
}

TEST(Reading, CrossingsInBothDirectionsRaiseThePendingEvent) {
    evaluate(1, 1, 0, 10, kLinear);  // start below
    reading.crossing_pending = 0;
    const double values[] = {0, 20, 20, 0};
    const int over[] = {0, 1, 1, 0};
    const int raised[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        evaluate(1, 1, values[i], 10, kLinear);
        EXPECT_EQ(reading.over_threshold.load(), over[i]) << i;
        EXPECT_EQ(reading.was_over, over[i]) << i;
        EXPECT_EQ(reading.crossing_pending.load(), raised[i]) << i;
        reading.crossing_pending = 0;  // taken, as the diary does
    }
    // Not taken in between: it simply stays set.
    evaluate(1, 1, 20, 10, kLinear);
    EXPECT_EQ(reading.crossing_pending.load(), 1);
    evaluate(1, 1, 20, 10, kLinear);
    evaluate(1, 1, 0, 10, kLinear);
    evaluate(1, 1, 0, 10, kLinear);
    EXPECT_EQ(reading.crossing_pending.load(), 1);
    reading.crossing_pending = 0;
    // A mode change from over to a reading below its own threshold crosses.
    evaluate(1, 1, 20, 10, kLinear);
    reading.crossing_pending = 0;
    evaluate(0, 1, 1, 100, kLinear);
    EXPECT_EQ(reading.crossing_pending.load(), 1);
    EXPECT_EQ(reading.over_threshold.load(), 0);
    reading.crossing_pending = 0;
}

TEST(Reading, LanguageChangeShowsInTheUnitAtTheNextEvaluation) {
    evaluate(1, 1, 1234.5, 10, kLinear);
    EXPECT_EQ(std::string(reading.unit_text), "mSv/h");
    evaluate(1, 0, 1234.5, 10, kLinear);
    EXPECT_EQ(std::string(reading.unit_text), "\xEC\xC7\xE2/\xF7");
}

TEST(Reading, TextsAreCutAt31Characters) {
    char full[64];
    std::snprintf(full, sizeof full, "%0.0f", 1e40);
    evaluate(0, 1, 1e40, 10, kLinear);
    EXPECT_EQ(std::string(reading.value_text), std::string(full, 31));
    device_status.background_rate = 1e40;
    evaluate_reading(1, 10);
    EXPECT_EQ(std::string(reading.background_text).size(), 31u);
}

TEST(Reading, ValuesThatAreNotNumbersGiveAnEmptyBarAndNoCrossing) {
    evaluate(1, 1, 0, 10, kLinear);
    reading.crossing_pending = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    evaluate(1, 1, nan, 10, kLinear);
    EXPECT_EQ(reading.ratio, 0.0);
    EXPECT_EQ(reading.over_threshold.load(), 0);
    EXPECT_EQ(reading.crossing_pending.load(), 0);
    // An endless reading ends its ranging at whole sieverts too.
    evaluate(1, 1, std::numeric_limits<double>::infinity(), 10, kLinear);
    EXPECT_EQ(std::string(reading.unit_text), "Sv/h");
    EXPECT_EQ(reading.ratio, 1.0);
    EXPECT_EQ(reading.over_threshold.load(), 1);
    reading.crossing_pending = 0;
}

}  // namespace
