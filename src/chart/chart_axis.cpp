// Time and value axes of the diary chart. Pure; any thread.
#include "chart/chart_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Places and labels the ticks of the chart's time and value axes and rounds the ends of the value
// axis. For time, chart_time_ticks takes the finest step that keeps within max_ticks, trying
// seconds to weeks first, then months and years. For values, chart_wants_log picks the scale,
// chart_axis_bounds rounds the ends, and chart_value_ticks fills the range between them. The
// linear bounds and ticks share nice_step_parts, which returns the step as a small integer and a
// power of ten so that labels can be written from integers. No state is kept between calls.
static std::string date_text(const CivilTime& c) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                  c.day);
    return buf;
}

// Steps of a day or less, in seconds, then weeks; months and years apart.
static const int64_t SECOND_STEPS[] = {1,    2,    5,     10,    15,    30,    60,
                                       120,  300,  600,   900,   1800,  3600,  7200,
                                       10800, 21600, 43200, 86400, 172800, 604800};
// Divisors of 12, so the ticks fall on the same months every year.
static const int MONTH_STEPS[] = {1, 2, 3, 6};

std::vector<ChartTick> chart_time_ticks(int64_t t0, int64_t t1, int max_ticks) {
    std::vector<ChartTick> ticks;
    if (t1 < t0 || max_ticks < 1) return ticks;
    int64_t span = t1 - t0;
    for (int64_t step : SECOND_STEPS) {
        // A closed range of this span holds at most span / step + 1 multiples of step. One hour
        // with max_ticks 8 refuses 300 s (13) and takes 600 s (7).
        if (span / step + 1 > max_ticks) continue;
        // Weeks start on a Monday: 1970-01-01 was a Thursday.
        int64_t shift = step == 604800 ? 4 * 86400 : 0;
        // The first multiple of step at or after t0: with step 600, t0 = 1200 gives 1200 and t0 =
        // 1201 gives 1800. Flooring keeps this right for times before 1970 too.
        int64_t first = (civil_floor_div(t0 - shift - 1, step) + 1) * step + shift;
        std::string last_date;
        for (int64_t t = first; t <= t1; t += step) {
            CivilTime c = civil_from_seconds(t);
            char buf[40];
            ChartTick tick{static_cast<double>(t), "", ""};
            if (step >= 86400) {
                tick.label = date_text(c);
            } else {
                if (step < 60)
                    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.hour, c.minute, c.second);
                else
                    std::snprintf(buf, sizeof buf, "%02d:%02d", c.hour, c.minute);
                tick.label = buf;
                std::string date = date_text(c);
                if (date != last_date) tick.label2 = date;
                last_date = date;
            }
            ticks.push_back(tick);
        }
        return ticks;
    }
    // Months and years: count in months from year 0.
    CivilTime c0 = civil_from_seconds(t0), c1 = civil_from_seconds(t1);
    // January counts as 0, so 2024-03 becomes 2024 * 12 + 2 = 24290 and multiples of 12 are
    // Januaries.
    int64_t m0 = c0.year * 12 + (c0.month - 1), m1 = c1.year * 12 + (c1.month - 1);
    int64_t step = 0;
    for (int s : MONTH_STEPS)
        if ((m1 - m0) / s + 1 <= max_ticks) {
            step = s;
            break;
        }
    // Tries 1, 2, 5, 10, 20, 50... years until one fits. Thirty years with max_ticks 8 would need
    // 31 or 16 ticks at 1 or 2 years, so 5 years (7 ticks) is taken.
    for (int64_t years = 1; step == 0; years *= 10)
        for (int k : {1, 2, 5})
            if ((m1 - m0) / (12 * years * k) + 1 <= max_ticks) {
                step = 12 * years * k;
                break;
            }
    int64_t first = civil_floor_div(m0, step) * step;
    for (int64_t m = first; m <= m1; m += step) {
        int64_t y = civil_floor_div(m, 12);
        int month = static_cast<int>(m - y * 12) + 1;
        int64_t t = civil_seconds(CivilTime{y, month, 1, 0, 0, 0});
        // Rounding down can put the first tick before t0, as can a range that starts in mid-month.
        if (t < t0) continue;
        char buf[40];
        if (step % 12 == 0)
            std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(y));
        else
            std::snprintf(buf, sizeof buf, "%04lld-%02d", static_cast<long long>(y), month);
        ticks.push_back(ChartTick{static_cast<double>(t), buf, ""});
    }
    return ticks;
}

bool chart_wants_log(const ChartValueRange& r) {
    // The first test also guards the division. Exactly two decades, such as 0.1 to 10, stay
    // linear.
    return r.lo_positive > 0 && r.hi / r.lo_positive > 100;
}

// Powers of ten and decades by plain arithmetic, not the maths library, so
// that every build lays the axes out to the same bit.
static double pow10_of(int e) {
    double p = 1;
    // The limit of 400 bounds the loop; a double is already infinite past 10^308.
    for (int i = 0; i < (e < 0 ? -e : e) && i < 400; ++i) p *= 10;
    return e < 0 ? 1 / p : p;
}

// The decade k with 10^k <= v < 10^(k+1), for v > 0.
static int decade_of(double v) {
    // Written as a negation so that NaN, zero and negative values end here as well.
    if (!(v >= 1e-300)) return -300;  // also below: its power would not be a normal double
    if (v >= 1e300) return 300;
    // Climbs or descends from 0: for 0.05 the first loop stays at 0 and the second goes down to
    // -2.
    int k = 0;
    while (k < 330 && pow10_of(k + 1) <= v) ++k;
    while (k > -330 && pow10_of(k) > v) --k;
    return k;
}

// A round step of about span / (max_ticks - 1): mult * 10^exp with mult 1,
// 2 or 5.
static void nice_step_parts(double span, int max_ticks, int* mult, int* exp) {
    *mult = 1;
    *exp = 0;
    if (!(span > 0)) return;
    // max_ticks ticks enclose one gap fewer. A span of 30 with 8 ticks gives raw = 4.29, so the
    // step is 5; a raw of 7 exceeds all three multiples and becomes 1 * 10^1.
    double raw = span / (max_ticks > 1 ? max_ticks - 1 : 1);
    int e = decade_of(raw);
    double mag = pow10_of(e);
    for (int k : {1, 2, 5})
        if (k * mag >= raw) {
            *mult = k;
            *exp = e;
            return;
        }
    *exp = e + 1;
}

static double nice_step(double span, int max_ticks) {
    int mult, exp;
    nice_step_parts(span, max_ticks, &mult, &exp);
    return mult * pow10_of(exp);
}

static constexpr int AXIS_TICKS = 8;

void chart_axis_bounds(const ChartValueRange& r, bool log, double* lo, double* hi) {
    if (log && r.lo_positive > 0) {
        int a = decade_of(r.lo_positive);
        double top = r.hi > r.lo_positive ? r.hi : r.lo_positive;
        int b = decade_of(top);
        // A top of 1000 is a whole decade and stays; 1500 goes up to 10000.
        if (pow10_of(b) < top) ++b;  // up to the next whole decade
        // A single value of 100 would give an empty axis, so it gets 100 to 1000.
        if (b <= a) b = a + 1;
        *lo = pow10_of(a);
        *hi = pow10_of(b);
        return;
    }
    double a = r.lo, b = r.hi;
    // A single value of 5 is widened to 4.5..5.5, which the step of 0.2 then rounds out to
    // 4.4..5.6.
    if (!(b > a)) {
        double room = a == 0 ? 1 : std::fabs(a) * 0.1;
        a -= room;
        b += room;
    }
    double step = nice_step(b - a, AXIS_TICKS);
    double fa = std::floor(a / step) * step, fb = std::ceil(b / step) * step;
    // Values of all one sign keep zero as the edge when it is near.
    if (r.lo >= 0 && fa < 0) fa = 0;
    if (fb <= fa) fb = fa + step;
    *lo = fa;
    *hi = fb;
}

// "⁻¹²" for -12.
static std::string superscript(int64_t n) {
    // Strings, not chars, because these digits take several bytes each in UTF-8.
    static const char* const DIGITS[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string digits = std::to_string(n < 0 ? -n : n), out = n < 0 ? "⁻" : "";
    for (char c : digits) out += DIGITS[c - '0'];
    return out;
}

// n * 10^exp written out: "1500", "0.025", "-3.5".
static std::string decimal_text(int64_t n, int exp) {
    std::string sign = n < 0 ? "-" : "", digits = std::to_string(n < 0 ? -n : n);
    if (n == 0) return "0";
    if (exp >= 0) return sign + digits + std::string(static_cast<size_t>(exp), '0');
    size_t frac = static_cast<size_t>(-exp);
    // Pads so that one digit stands before the point: 25 with exp -3 becomes "0025", then "0.025".
    if (digits.size() <= frac) digits.insert(0, frac - digits.size() + 1, '0');
    std::string text = digits.substr(0, digits.size() - frac) + "." + digits.substr(digits.size() - frac);
    while (text.back() == '0') text.pop_back();
    // 2000 with exp -3 is cut from "2.000" to "2.", so the point has to go as well.
    if (text.back() == '.') text.pop_back();
    return sign + text;
}

static int digit_count(int64_t n) {
    int d = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++d;
    return d;
}

std::vector<std::string> chart_value_labels(const std::vector<int64_t>& n, int exp) {
    std::vector<std::string> out;
    int64_t top = 0;
    for (int64_t k : n) top = std::max(top, k < 0 ? -k : k);
    int top_exp = digit_count(top) - 1 + exp;  // the largest tick's power of ten
    // exp is the last decimal place a tick can need and top_exp the size of the largest, so
    // together they decide the style for the whole axis.
    bool plain = exp >= CHART_PLAIN_LOWEST && (top == 0 || top_exp <= CHART_PLAIN_HIGHEST);
    for (int64_t k : n) {
        if (plain || k == 0)
            out.push_back(decimal_text(k, plain ? exp : 0));
        else
            out.push_back(decimal_text(k, exp - top_exp) + "×10" + superscript(top_exp));
    }
    return out;
}

std::vector<ChartTick> chart_value_ticks(double lo, double hi, bool log, int max_ticks) {
    std::vector<ChartTick> ticks;
    if (!(hi > lo) || max_ticks < 2) return ticks;
    if (log && lo > 0) {
        // The factor 1.5 moves an end that rounding left just under a power of ten into the decade
        // it stands for, while an exact power stays in its own.
        int a = decade_of(lo * 1.5), b = decade_of(hi * 1.5);
        int every = 1;
        while ((b - a) / every + 1 > max_ticks) ++every;
        // Decades: plain while every one of them is, else each as 10ⁿ.
        bool plain = a >= CHART_PLAIN_LOWEST && b <= CHART_PLAIN_HIGHEST;
        for (int e = a; e <= b; e += every) {
            double v = pow10_of(e);
            ticks.push_back(ChartTick{v, plain ? decimal_text(1, e) : "10" + superscript(e), ""});
        }
        return ticks;
    }
    int mult, exp;
    nice_step_parts(hi - lo, max_ticks, &mult, &exp);
    double step = mult * pow10_of(exp);
    // The tolerance keeps a tick at lo when the division lands a hair above a whole number.
    double first = std::ceil(lo / step - 1e-9);
    std::vector<int64_t> steps;
    for (double k = first;; k += 1) {
        double v = k * step;
        // The size check also ends the loop where k is so large that adding 1 no longer changes
        // it.
        if (v > hi + step * 1e-9 || ticks.size() >= static_cast<size_t>(max_ticks)) break;
        // With lo = 0, ceil(-1e-9) is -0.0; this makes it a plain zero.
        if (std::fabs(v) < step * 1e-9) v = 0;
        ticks.push_back(ChartTick{v, "", ""});
        // The tick as a multiple of 10^exp: k = 3 with mult 5 is 15. One entry is pushed per tick,
        // so labels and ticks match by index.
        steps.push_back(std::fabs(k) < 1e15 ? static_cast<int64_t>(k) * mult : 0);
    }
    // Far from zero in small steps the ticks are beyond an integer's digits
    // and a double's: the same style, from the values.
    bool exact = std::fabs(first) < 1e15;
    if (exact) {
        std::vector<std::string> text = chart_value_labels(steps, exp);
        for (size_t i = 0; i < ticks.size(); ++i) ticks[i].label = text[i];
    } else {
        for (ChartTick& t : ticks) {
            if (t.at == 0) {
                t.label = "0";
                continue;
            }
            // Each tick gets its own power here, unlike the shared one in chart_value_labels.
            int e = decade_of(std::fabs(t.at));
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.6g", t.at / pow10_of(e));
            t.label = std::string(buf) + "×10" + superscript(e);
        }
    }
    return ticks;
}

std::string chart_format_number(double v) {
    // Handled apart because C libraries differ in how printf spells these; v != v holds only for
    // NaN.
    if (!std::isfinite(v)) return v != v ? "nan" : v > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}
