// The panel's geometry at 480 x 120, its small texts, and the change test
// that decides whether a draw happens.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "link/device_status.h"
#include "present/panel_layout.h"
#include "present/panel_text.h"

namespace {

// Each edge has its own EXPECT, so one run reports all the wrong edges of a rectangle, labelled by
// `what`.
void expect_rect(const PanelRect& r, int left, int top, int right, int bottom, const char* what) {
    EXPECT_EQ(r.left, left) << what;
    EXPECT_EQ(r.top, top) << what;
    EXPECT_EQ(r.right, right) << what;
    EXPECT_EQ(r.bottom, bottom) << what;
}

bool same_colour(PanelColour a, PanelColour b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class PanelLayout480 : public testing::Test {
protected:
    void SetUp() override { panel_layout(&l, PanelRect{0, 0, 480, 120}); }
    PanelLayout l;
};

TEST_F(PanelLayout480, SplitsRowsAndFonts) {
    EXPECT_EQ(l.width, 480);
    EXPECT_EQ(l.height, 120);
    // Both splits lie at two thirds: 480 * 2 / 3 = 320 and 120 * 2 / 3 = 80. The row height is a
    // third of split_y with the fraction dropped, 80 / 3 = 26.
    EXPECT_EQ(l.split_x, 320);
    EXPECT_EQ(l.split_y, 80);
    EXPECT_EQ(l.row_height, 26);
    EXPECT_EQ(l.font_value, 80);
    EXPECT_EQ(l.font_mode, 30);
    EXPECT_EQ(l.font_text, 20);
    EXPECT_EQ(l.font_small, 15);
}

TEST_F(PanelLayout480, TextRectangles) {
    expect_rect(l.value_rect, 0, 0, 296, 80, "value");
    // The right column starts at split_x and stacks rows of 26: 0 to 26, 26 to 52, 52 to 78. The
    // dropped fraction of the row height leaves two pixels above split_y.
    expect_rect(l.upper_right_rect, 320, 0, 480, 26, "upper right");
    expect_rect(l.mode_rect, 0, 0, 160, 26, "mode");
    expect_rect(l.unit_rect, 320, 26, 480, 52, "unit");
    expect_rect(l.squared_rect, 395, 24, 480, 52, "superscript");
    expect_rect(l.background_rect, 320, 52, 480, 78, "background");
}

TEST_F(PanelLayout480, ScaleTicksAndLabels) {
    EXPECT_EQ(l.scale_length, 400);
    // The scale is centred, (480 - 400) / 2 = 40, and its right edge is 441 so that the last tick,
    // at 440, still falls inside.
    expect_rect(l.scale_rect, 40, 80, 441, 86, "scale");
    EXPECT_EQ(l.tick_step, 4);
    for (int i = 0; i < PANEL_TICKS; ++i) {
        EXPECT_EQ(l.ticks[i].x, 40 + 4 * i) << i;
        EXPECT_EQ(l.ticks[i].top, 86) << i;
        // Tens are tested before fives, since a multiple of 10 is also one of 5: tick 50 is 20
        // long, 55 is 15 and 57 is 10. The longest ticks end at 86 + 20 = 106, where the labels
        // begin.
        int length = i % 10 == 0 ? 20 : i % 5 == 0 ? 15 : 10;
        EXPECT_EQ(l.ticks[i].bottom, 86 + length) << i;
    }
    EXPECT_EQ(l.ticks[100].x, 440);
    EXPECT_EQ(l.ticks[55].bottom - l.ticks[55].top, 15);
    EXPECT_EQ(l.ticks[57].bottom - l.ticks[57].top, 10);
    expect_rect(l.label_rects[0], 12, 106, 72, 120, "label 0");
    expect_rect(l.label_rects[5], 212, 106, 272, 120, "label 50");
    expect_rect(l.label_rects[10], 400, 106, 450, 120, "label 100");
    expect_rect(l.percent_rect, 434, 106, 464, 120, "%");
}

TEST_F(PanelLayout480, BarExtentAndColour) {
    struct Case { double ratio; int right; PanelColour colour; };
    const Case cases[] = {
        {0, 41, PANEL_GREEN},      {0.3, 160, PANEL_GREEN}, {0.5, 240, PANEL_GREEN},
        {0.6, 280, PANEL_YELLOW},  {0.75, 340, PANEL_YELLOW}, {0.76, 344, PANEL_RED},
        {0.99, 436, PANEL_RED},    {0.995, 440, PANEL_RED},  {1, 440, PANEL_RED},
    };
    for (const Case& c : cases) {
        // The bar grows by whole percents of four pixels from x = 40: 0.76 gives 40 + 76 * 4 =
        // 344, and 0.995 rounds to 100 percent, so it reaches 440 and not 438. At ratio 0 the
        // right edge is held at 41, level with the left.
        PanelBar bar = panel_bar(l, c.ratio);
        expect_rect(bar.rect, 41, 81, c.right, 85, "bar");
        EXPECT_TRUE(same_colour(bar.colour, c.colour)) << c.ratio;
    }
    // Not a number, or below 0: the empty bar.
    EXPECT_EQ(panel_bar(l, std::numeric_limits<double>::quiet_NaN()).rect.right, 41);
    // Without the lower limit, -0.5 would put the right edge at 40 - 200 = -160, far left of the
    // bar's start.
    EXPECT_EQ(panel_bar(l, -0.5).rect.right, 41);
}

TEST(PanelLayout, FollowsTheClientRectangle) {
    PanelLayout l;
    panel_layout(&l, PanelRect{0, 0, 660, 170});
    EXPECT_EQ(l.split_x, 440);
    EXPECT_EQ(l.split_y, 113);
    EXPECT_EQ(l.row_height, 37);
    EXPECT_EQ(l.scale_length, 600);  // (660 - 44) / 100 * 100
    EXPECT_EQ(l.scale_left, 30);
    EXPECT_EQ(l.tick_step, 6);
    // Left and right are measured from one step past the last tick, scale_left + 101 * tick_step:
    // 30 + 606 here, 40 + 404 in the 480 layout. The top is split_y plus the scale's height of 8
    // and the longest tick's 20.
    expect_rect(l.percent_rect, 30 + 606 - 10, 113 + 8 + 20, 30 + 606 + 20, 170, "%");
}

TEST(PanelText, StatisticalErrorAndTimes) {
    char t[64];
    panel_disp_text(t, sizeof t, "Disp.= ", 12.6);
    EXPECT_EQ(std::string(t), "Disp.= 13%");
    panel_disp_text(t, sizeof t, "\xC4\xE8\xF1\xEF. = ", 12.6);
    EXPECT_EQ(std::string(t), "\xC4\xE8\xF1\xEF. = 13%");
    panel_disp_text(t, sizeof t, "Disp.= ", 12);
    EXPECT_EQ(std::string(t), "Disp.= 12%");
    // Times drop their fraction, while the error above is rounded: 3723.9 is taken as 3600 + 2 *
    // 60 + 3, and rounding would end in 04.
    panel_time_text(t, sizeof t, "Time = ", 3723.9);
    EXPECT_EQ(std::string(t), "Time = 01:02:03");
    panel_clock_text(t, sizeof t, 3723.9);
    EXPECT_EQ(std::string(t), "01:02:03");
    panel_clock_text(t, sizeof t, 0);
    EXPECT_EQ(std::string(t), "00:00:00");
    panel_clock_text(t, sizeof t, 100 * 3600 + 59.99);
    EXPECT_EQ(std::string(t), "100:00:59");
    // Times the instrument should never send still give a sound text.
    panel_clock_text(t, sizeof t, -5);
    EXPECT_EQ(std::string(t), "00:00:00");
    panel_clock_text(t, sizeof t, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(std::string(t), "00:00:00");
    // Too large a time stops at 4294967295 seconds, the largest unsigned 32-bit value: 1193046 *
    // 3600 + 28 * 60 + 15.
    panel_clock_text(t, sizeof t, 1e300);
    EXPECT_EQ(std::string(t), "1193046:28:15");
}

class PanelChangeTest : public testing::Test {
protected:
    void SetUp() override {
        device_status = DeviceStatus{};
        DeviceStatus& d = device_status;
        d.count_rate = 3;
        d.dose_rate = 0.12;
        d.alpha_flux = 4;
        d.beta_flux = 5;
        d.stat_error = 12;
        d.dose_time = 100;
        d.dose = 7;
        d.scan_threshold = 30;
        d.gamma_threshold = 0.3;
        d.dose_threshold = 70;
        d.alpha_threshold = 40;
        d.beta_threshold = 50;
        // Must come after the assignments: priming stores each current value plus one, so the
        // first unforced reading finds a difference. Both records are global, and this also clears
        // what an earlier test left in them.
        panel_prime_shown_values();
    }
    PanelReading r{};
};

TEST_F(PanelChangeTest, PrimingMakesEveryValueDiffer) {
    EXPECT_EQ(panel_shown_values.count_rate, 4);
    EXPECT_EQ(panel_shown_values.dose_rate, 1.12);
    EXPECT_EQ(panel_shown_values.alpha_flux, 5);
    EXPECT_EQ(panel_shown_values.beta_flux, 6);
    EXPECT_EQ(panel_shown_values.stat_error, 13);
    EXPECT_EQ(panel_shown_values.dose_time, 101);
    EXPECT_EQ(panel_shown_values.dose, 8);
}

TEST_F(PanelChangeTest, EachModeTakesItsValueThresholdAndName) {
    struct Case { int mode; TextId name; double value, threshold; int dose; };
    const Case cases[] = {{0, TXT_SCAN, 3, 30, 0}, {1, TXT_GAMMA, 0.12, 0.3, 0},
                          {2, TXT_DOSE, 7, 70, 1}, {3, TXT_ALPHA, 4, 40, 0}, {4, TXT_BETA, 5, 50, 0}};
    for (const Case& c : cases) {
        device_status.mode = c.mode;
        // Unforced, yet each mode draws at once because its own value still differs from the
        // primed one. ASSERT stops here on failure, since r would hold the previous case's texts.
        ASSERT_EQ(panel_take_reading(false, &r), 1) << c.mode;
        EXPECT_EQ(r.mode_name, c.name);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.threshold, c.threshold);
        EXPECT_EQ(r.dose_mode, c.dose);
    }
}

TEST_F(PanelChangeTest, UpperRightAndMeasuringTimeTexts) {
    device_status.stat_error = 12.6;
    device_status.dose_time = 3723.9;
    device_status.mode = 1;
    device_status.language = 1;
    ASSERT_EQ(panel_take_reading(true, &r), 1);
    EXPECT_EQ(std::string(r.upper_right), "Disp.= 13%");
    EXPECT_EQ(std::string(r.measuring_time), "01:02:03");
    device_status.language = 0;
    ASSERT_EQ(panel_take_reading(true, &r), 1);
    EXPECT_EQ(std::string(r.upper_right), "\xC4\xE8\xF1\xEF. = 13%");  // Дисп. = 13%
    device_status.mode = 2;
    // Dose puts the measuring time where the other mode showed the error. Forcing the reading
    // keeps the result at 1 although no value has changed since the last call.
    ASSERT_EQ(panel_take_reading(true, &r), 1);
    EXPECT_EQ(std::string(r.upper_right), "\xC2\xF0\xE5\xEC\xFF = 01:02:03");  // Время = 01:02:03
    device_status.language = 1;
    ASSERT_EQ(panel_take_reading(true, &r), 1);
    EXPECT_EQ(std::string(r.upper_right), "Time = 01:02:03");
    EXPECT_EQ(std::string(r.measuring_time), "01:02:03");
}

TEST_F(PanelChangeTest, DoseDrawsOnlyWhenTimeOrDoseChanged) {
    device_status.mode = 2;
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    EXPECT_EQ(panel_shown_values.dose_time, 100);
    EXPECT_EQ(panel_shown_values.dose, 7);
    EXPECT_EQ(panel_take_reading(false, &r), 0);
    device_status.stat_error = 99;  // not compared in Dose
    EXPECT_EQ(panel_take_reading(false, &r), 0);
    EXPECT_EQ(panel_take_reading(true, &r), 1);
    // 101 was also the primed time, but the first reading replaced it with 100, so this counts as
    // a change.
    device_status.dose_time = 101;
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    EXPECT_EQ(panel_take_reading(false, &r), 0);
    device_status.dose = 7.5;
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    // A value that is not a number never compares equal.
    device_status.dose = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    // The call before has already stored the NaN, and the comparison still finds a difference.
    EXPECT_EQ(panel_take_reading(false, &r), 1);
}

TEST_F(PanelChangeTest, RateModesCompareTheErrorWithItsPrimedValue) {
    device_status.mode = 1;
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    EXPECT_EQ(panel_shown_values.dose_rate, 0.12);
    // The error is never stored: with its value unchanged the panel still draws.
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    EXPECT_EQ(panel_shown_values.stat_error, 13);
    // Only the error equal to its primed value and an unchanged rate skip the draw.
    device_status.stat_error = 13;
    EXPECT_EQ(panel_take_reading(false, &r), 0);
    EXPECT_EQ(panel_take_reading(true, &r), 1);
    device_status.dose_rate = 0.2;
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    EXPECT_EQ(panel_take_reading(false, &r), 0);
    device_status.mode = 0;  // count rate 3 against its primed 4
    // Each mode has its own shown value: the readings in mode 1 left the count rate's untouched.
    // This call stores 3, so the next one finds nothing to draw.
    EXPECT_EQ(panel_take_reading(false, &r), 1);
    EXPECT_EQ(panel_take_reading(false, &r), 0);
}

TEST_F(PanelChangeTest, UnknownModesDrawNothing) {
    for (int mode : {-1, 5, 7, -1000}) {
        device_status.mode = mode;
        EXPECT_EQ(panel_take_reading(true, &r), 0) << mode;
        EXPECT_EQ(panel_take_reading(false, &r), 0) << mode;
    }
    // A refused reading stores nothing, even when forced, so the primed values are still there for
    // the next known mode.
    EXPECT_EQ(panel_shown_values.count_rate, 4);
    EXPECT_EQ(panel_shown_values.dose, 8);
}

}  // namespace
