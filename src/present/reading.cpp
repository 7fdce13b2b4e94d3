// Evaluation of the current mode's reading: threshold state and crossings,
// bar ratio, background in the mode's units, texts with unit ranging.
// The session's thread (called by the refresh, while no poll is parsing, so
// device_status is read without the lock). over_threshold is read by the
// recorder thread and crossing_pending cleared by the diary: both atomic.
#include "present/reading.h"

#include <cstdio>

#include "link/device_status.h"
#include "present/cp1251.h"
#include "present/text_table.h"

Reading reading;

namespace {

constexpr auto kPrefixRussian = cp1251("Фон = ");
constexpr auto kPrefixEnglish = cp1251("BKG = ");

// Gamma and Dose step up through milli- and whole sieverts. The table has no
// unit beyond whole sieverts, so ranging stops there: a bigger reading is
// shown in Sv(/h) undivided further (2e9 uSv/h reads "2000" Sv/h), as the
// diary does, rather than a number three steps down next to "Sv/h".
constexpr double kRangeLimit = 999.9;
constexpr int kMaxRangeSteps = 2;

double converted_background(double s) {
    const DeviceStatus& d = device_status;
    if (s > d.background_breakpoint)
        return d.background_c3 * s * s * s + d.background_c2 * s * s + d.background_c1 * s +
               d.background_c0;
    return d.background_slope * s;
}

void copy_unit(TextId id, int language) {
    std::snprintf(reading.unit_text, sizeof reading.unit_text, "%s", lookup_text_in(id, language));
}

}  // namespace

void evaluate_reading(double value, double threshold) {
    const DeviceStatus& d = device_status;
    const int mode = d.mode;
    const int language = d.language;
    const char* prefix = language == 0 ? kPrefixRussian.c_str() : kPrefixEnglish.c_str();

    double s = d.background_rate;
    double background = 0.0;
    switch (mode) {
    case MODE_SCAN: background = s; break;
    case MODE_GAMMA: background = converted_background(s); break;
    case MODE_ALPHA: background = converted_background(s) * d.alpha_background_factor; break;
    case MODE_BETA: background = converted_background(s) * d.beta_background_factor; break;
    default: background = 0.0; break;  // Dose, and any mode this program does not know
    }
    background += 0.0;  // a negative zero would print as "-0"

    // A negative reading counts as 0; -0.0 too, or it would print as "-0".
    if (value <= 0.0) value = 0.0;

    int over = value > threshold ? 1 : 0;
    reading.over_threshold.store(over);
    if (over != reading.was_over) {
        reading.was_over = over;
        reading.crossing_pending.store(1);
    }

    double ratio = 1.0;
    if (threshold > 0.001) {
        ratio = value / threshold;
        if (ratio > 1.0) ratio = 1.0;
        if (!(ratio >= 0.0)) ratio = 0.0;  // a reading that is not a number: empty bar
    }
    reading.ratio = ratio;

    char* vt = reading.value_text;
    char* bt = reading.background_text;
    const size_t vn = sizeof reading.value_text;
    const size_t bn = sizeof reading.background_text;

    switch (mode) {
    case MODE_SCAN:
        copy_unit(TXT_UNIT_PER_SEC, language);
        reading.unit_squared = 0;
        std::snprintf(vt, vn, "%0.0f", value);
        std::snprintf(bt, bn, "%s%0.0f", prefix, background);
        break;
    case MODE_GAMMA:
    case MODE_DOSE: {
        reading.unit_squared = 0;
        int steps = 0;
        while (value >= kRangeLimit && steps < kMaxRangeSteps) {
            value /= 1000.0;
            background /= 1000.0;
            ++steps;
        }
        if (value < 10.0) {
            std::snprintf(vt, vn, "%4.2f", value);
            std::snprintf(bt, bn, "%s%0.2f", prefix, background);
        } else if (value < 100.0) {
            std::snprintf(vt, vn, "%4.1f", value);
            std::snprintf(bt, bn, "%s%0.1f", prefix, background);
        } else {
            std::snprintf(vt, vn, "%4.0f", value);
            std::snprintf(bt, bn, "%s%0.0f", prefix, background);
        }
        static constexpr TextId kGammaUnits[] = {TXT_UNIT_USV_H, TXT_UNIT_MSV_H, TXT_UNIT_SV_H};
        static constexpr TextId kDoseUnits[] = {TXT_UNIT_USV, TXT_UNIT_MSV, TXT_UNIT_SV};
        copy_unit(mode == MODE_GAMMA ? kGammaUnits[steps] : kDoseUnits[steps], language);
        break;
    }
    case MODE_ALPHA:
    case MODE_BETA:
        copy_unit(TXT_UNIT_PER_MIN_CM, language);
        reading.unit_squared = 1;
        std::snprintf(vt, vn, "%0.2f", value);
        std::snprintf(bt, bn, "%s%0.2f", prefix, background);
        break;
    default:
        // Not a mode of this program: the number alone, no unit.
        reading.unit_text[0] = 0;
        reading.unit_squared = 0;
        std::snprintf(vt, vn, "%0.2f", value);
        std::snprintf(bt, bn, "%s%0.2f", prefix, background);
        break;
    }
}
