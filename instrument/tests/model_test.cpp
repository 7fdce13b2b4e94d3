// The physical model: counting statistics, window, dose, clock, diary.
#include <gtest/gtest.h>

#include <cmath>

#include "model.h"

// Checks the model by stepping simulated time and comparing the readings with values worked out
// from the physics. Each test builds its own Instrument here, with a fixed seed and the clock at
// 12:00:00, so runs repeat exactly and share no state. Random readings get tolerances wide enough
// for counting noise, while clock and diary results are compared exactly.
static Instrument fresh(double field, uint64_t seed = 7) {
    Instrument in;
    model_init(in, seed, 24, 12, 22, 12 * 3600);
    model_set_field(in, field);
    return in;
}

TEST(Model, MeanCountRateIsSensitivityTimesField) {
    for (double field : {0.12, 1.0, 20.0}) {
        Instrument in = fresh(field);
        model_warm_up(in);
        double sum = 0;
        const int blocks = 3000;
        for (int i = 0; i < blocks; ++i) {
            // 3000 steps of 0.7 s average the rate over 2100 s, which allows the 3% tolerance
            // below. The dose rate after the loop is a single reading and gets 25%.
            model_advance(in, 0.7);
            sum += model_count_rate(in);
        }
        double expected = GAMMA_SENSITIVITY * field;
        EXPECT_NEAR(sum / blocks, expected, 0.03 * expected) << "field " << field;
        EXPECT_NEAR(model_dose_rate(in), field, 0.25 * field) << "field " << field;
    }
}

TEST(Model, SameSeedSameReadings) {
    Instrument a = fresh(1.0, 42), b = fresh(1.0, 42), c = fresh(1.0, 43);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        model_advance(a, 0.7);
        model_advance(b, 0.7);
        model_advance(c, 0.7);
        EXPECT_EQ(model_count_rate(a), model_count_rate(b));
        // Two seeds may agree on a single reading by chance, so one difference in fifty steps is
        // enough.
        differs = differs || model_count_rate(a) != model_count_rate(c);
    }
    EXPECT_TRUE(differs);
}

TEST(Model, StatisticalErrorFallsAsCountsAccumulate) {
    Instrument in = fresh(0.5);
    model_advance(in, 1);
    double first = model_stat_error(in);
    double last = first;
    for (int i = 0; i < 4; ++i) {
        model_advance(in, 5);
        double e = model_stat_error(in);
        EXPECT_LT(e, last);
        last = e;
    }
    // Counting time went from 1 s to 21 s. With an error of 100/sqrt(counts) that predicts a fall
    // by about sqrt(21) = 4.6, and 3 leaves room for noise.
    EXPECT_GT(first, 3 * last);
    // 100/sqrt(counts) of a full window at this field
    model_advance(in, 100);
    EXPECT_NEAR(model_stat_error(in), 100 / std::sqrt(GAMMA_SENSITIVITY * 0.5 * WINDOW_MAX_S), 1.0);
}

TEST(Model, WindowRestartsWhenTheFieldJumps) {
    Instrument in = fresh(0.12);
    model_warm_up(in);
    // A jump inside the model's world, not announced through model_set_field.
    in.field = 50;
    model_advance(in, 1);
    model_advance(in, 1);
    // Two seconds suffice only if the counts from the old field are dropped. Averaged in with a
    // long low-rate window, they would hold the reading far below the new rate.
    EXPECT_NEAR(model_count_rate(in), GAMMA_SENSITIVITY * 50, 0.1 * GAMMA_SENSITIVITY * 50);
    // And back down
    in.field = 0.12;
    for (int i = 0; i < 3; ++i) model_advance(in, 1);
    EXPECT_LT(model_count_rate(in), 30);
}

TEST(Model, DoseIntegratesDoseRateOverItsTime) {
    Instrument in = fresh(36.0);  // 0.01 uSv per second
    model_advance(in, 1000);
    EXPECT_DOUBLE_EQ(in.dose_time, 1000);
    // 1000 s at 0.01 uSv per second gives 10 uSv. The second step brings the time to 8200.5 s and
    // the dose to about 82.
    EXPECT_NEAR(in.dose, 10.0, 0.3);
    model_advance(in, 7200.5);  // the long step goes through the bulk path
    EXPECT_NEAR(in.dose_time, 8200.5, 1e-6);
    EXPECT_NEAR(in.dose, 82.0, 1.5);
}

TEST(Model, BackgroundSubtraction) {
    Instrument in = fresh(2.0);
    in.beta_field = 30;
    model_warm_up(in);
    // Taken before the background is set, and time does not advance afterwards, so the differences
    // below hold to 1e-9 despite the random counts.
    double gross = model_dose_rate(in), beta_gross = model_beta_flux(in);
    in.background_rate = GAMMA_SENSITIVITY * 1.5;  // 1.5 uSv/h stored as background
    EXPECT_NEAR(model_convert(in, in.background_rate), 1.5, 1e-9);
    EXPECT_NEAR(model_dose_rate(in), gross - 1.5, 1e-9);
    EXPECT_NEAR(model_beta_flux(in), beta_gross - in.beta_background_factor * 1.5, 1e-9);
    in.background_rate = 1e6;
    EXPECT_EQ(model_dose_rate(in), 0);  // never negative
}

TEST(Model, ConversionIsLinearUpToTheBreakpointThenCubic) {
    Instrument in = fresh(0);
    double P = in.background_breakpoint;
    EXPECT_DOUBLE_EQ(model_convert(in, P), in.background_slope * P);
    double above = 4 * P;
    double tau = DEAD_TIME_S;
    // The reference is the dead-time correction n / (1 - n * tau), converted to a dose rate. The
    // curve above the breakpoint has to stay within 0.02 of it.
    EXPECT_NEAR(model_convert(in, above), above / (1 - above * tau) / GAMMA_SENSITIVITY, 0.02);
    EXPECT_GT(model_convert(in, above), in.background_slope * above);
}

TEST(Model, ClockRunsOnAndRollsTheDate) {
    Instrument in = fresh(0);
    model_set_date(in, 24, 2, 28);
    model_set_time(in, 23, 59, 50);
    model_advance(in, 15);
    int h, m, s;
    model_clock(in, h, m, s);
    // Hours, minutes and seconds are packed into one number: 23:59:50 plus 15 s is 00:00:05, which
    // gives 5.
    EXPECT_EQ(h * 10000 + m * 100 + s, 5);
    EXPECT_EQ(in.month * 100 + in.day, 229);  // 2024 is a leap year
    model_set_date(in, 99, 12, 31);
    model_set_time(in, 23, 59, 59);
    model_advance(in, 1);
    // The two-digit year wraps from 99 to 0, so January 1 packs to 0 + 100 + 1 = 101.
    EXPECT_EQ(in.year * 10000 + in.month * 100 + in.day, 101);
    model_set_time(in, 10, 0, 75);  // seconds beyond 59 carry into the minute
    model_clock(in, h, m, s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 100115);
}

TEST(Model, DeviceDiaryAddsRecordsAtItsPeriod) {
    Instrument in = fresh(0);
    in.diary_period = 1;
    model_advance(in, 59);
    EXPECT_EQ(in.diary_count, 0);
    model_advance(in, 1);
    EXPECT_EQ(in.diary_count, 1);
    in.diary_period = 2;
    // Drops the time already gathered, so that the new period starts from zero.
    in.diary_elapsed = 0;
    model_advance(in, 1500);
    // Five records were added in 1500 s, one per 300 s. The setting is therefore a code and not a
    // number of minutes, as two-minute records would have added twelve.
    EXPECT_EQ(in.diary_count, 6);
    in.diary_period = 0;
    model_advance(in, 5000);
    EXPECT_EQ(in.diary_count, 6);
}

TEST(Model, PoissonMeanAndVariance) {
    Instrument in = fresh(0);
    for (double mean : {0.3, 4.0, 200.0}) {
        double s = 0, s2 = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            double k = model_poisson(in, mean);
            ASSERT_GE(k, 0);
            ASSERT_EQ(k, std::floor(k));
            s += k;
            s2 += k * k;
        }
        double m = s / n, var = s2 / n - m * m;
        // The fixed 0.02 matters for the mean of 0.3, where 3% is just 0.009.
        EXPECT_NEAR(m, mean, 0.03 * mean + 0.02);
        // A Poisson distribution has a variance equal to its mean.
        EXPECT_NEAR(var, mean, 0.08 * mean + 0.02);
    }
}
