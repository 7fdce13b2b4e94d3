// Physical model of the virtual instrument. Pure; the caller holds
// instrument_lock (see model.h).
#include "model.h"

#include <cmath>
#include <cstring>

static uint64_t next_random(uint64_t& s) {  // splitmix64
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double model_uniform(Instrument& in) {
    // Dropping 11 bits leaves 53, as many as a double holds exactly. Dividing by 2^53 makes the
    // largest result (2^53 - 1)/2^53, so 1 is never returned.
    return (next_random(in.rng) >> 11) * (1.0 / 9007199254740992.0);
}

double model_poisson(Instrument& in, double mean) {
    // Written as a negation so that NaN also returns 0. No random number is drawn here, so the
    // generator's sequence does not move.
    if (!(mean > 0)) return 0;
    if (mean < 30) {  // Knuth: multiply uniforms until below e^-mean
        double limit = std::exp(-mean), p = 1;
        int k = -1;
        // For mean 1 the limit is about 0.368; uniforms 0.8, 0.6 and 0.5 give products 0.8, 0.48
        // and 0.24, so the loop stops with k = 2.
        do { ++k; p *= model_uniform(in); } while (p > limit);
        return k;
    }
    // Normal approximation, good enough for a counting display.
    double u1 = model_uniform(in), u2 = model_uniform(in);
    // A uniform can be exactly 0, whose logarithm is minus infinity and would make the count
    // infinite.
    if (u1 < 1e-300) u1 = 1e-300;
    // Box-Muller: two uniforms become one standard normal value.
    double g = std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    // Adding 0.5 before floor rounds to the nearest whole count: mean 100 and g = -1.23 give 88.2,
    // so 88.
    double k = std::floor(mean + std::sqrt(mean) * g + 0.5);
    return k < 0 ? 0 : k;
}

void model_init(Instrument& in, uint64_t seed, int year, int month, int day, int seconds_of_day) {
    // Everything not set below starts at 0: mode, device type, diary, dose, windows, and the alpha
    // and beta fields.
    std::memset(&in, 0, sizeof in);
    in.serial = 1001;
    in.produced[0] = 15; in.produced[1] = 3; in.produced[2] = 24;
    std::strcpy(in.firmware, "1.07");
    in.language = 1;
    in.scan_threshold = 100;
    in.gamma_threshold = 0.30;
    in.dose_threshold = 1000;
    in.alpha_threshold = 20;
    in.beta_threshold = 50;
    // Converted background in uSv/h times these gives the share of the
    // gamma background in the alpha and beta readings.
    in.alpha_background_factor = 0.5;
    in.beta_background_factor = 4.0;
    in.background_breakpoint = BACKGROUND_BREAKPOINT;
    in.background_slope = 1.0 / GAMMA_SENSITIVITY;
    // m/(1 - m*tau)/K expanded: (m + tau*m^2 + tau^2*m^3)/K
    in.background_c[0] = 0;
    in.background_c[1] = 1.0 / GAMMA_SENSITIVITY;
    in.background_c[2] = DEAD_TIME_S / GAMMA_SENSITIVITY;
    in.background_c[3] = DEAD_TIME_S * DEAD_TIME_S / GAMMA_SENSITIVITY;
    in.raw_L = 1;
    in.raw_x = 3.7;
    in.field = 0.12;
    in.rng = seed;
    model_set_date(in, year, month, day);
    in.day_seconds = seconds_of_day;
}

// Both branches take counts/s. 1000 is below the breakpoint and gives 1000/50 = 20 uSv/h; 4000
// takes the cubic and gives 80 + 1.6 + 0.032 = 81.632.
double model_convert(const Instrument& in, double m) {
    if (m > in.background_breakpoint) {
        const double* c = in.background_c;
        return ((c[3] * m + c[2]) * m + c[1]) * m + c[0];
    }
    return in.background_slope * m;
}

// Registered rate of a channel whose true rate is n (non-paralysable dead time).
static double registered(double n) { return n / (1 + n * DEAD_TIME_S); }

static double gamma_rate(const Instrument& in) { return registered(GAMMA_SENSITIVITY * in.field); }
// The gamma field leaks into this channel: at 0.12 uSv/h with no alpha source the rate is about
// 0.5 * 0.5 * 0.12 = 0.03 counts/s.
static double alpha_rate(const Instrument& in) {
    return registered(ALPHA_SENSITIVITY * (in.alpha_field + in.alpha_background_factor * in.field));
}
static double beta_rate(const Instrument& in) {
    return registered(BETA_SENSITIVITY * (in.beta_field + in.beta_background_factor * in.field));
}

// One step of at most a second: count, and restart the window when the new
// counts are far outside what the window's rate predicts (a jump).
static double count_step(Instrument& in, Channel& ch, double rate, double h) {
    double n = model_poisson(in, rate * h);
    // A window shorter than two seconds is too thin to predict from, so its counts are simply
    // added.
    if (ch.seconds >= 2) {
        double expected = ch.counts / ch.seconds * h;
        // With a window rate of 6 counts/s and h = 1 the limit is 5 * sqrt(7) + 2, about 15.2: 21
        // counts are averaged in, 22 restart the window. The added constants keep an empty window
        // from restarting on a few stray counts; there it takes 8.
        if (std::fabs(n - expected) > 5 * std::sqrt(expected + 1) + 2) {
            ch.counts = n;
            ch.seconds = h;
            return n;
        }
    }
    ch.counts += n;
    ch.seconds += h;
    if (ch.seconds > WINDOW_MAX_S) {
        // Scaling counts along with time keeps the rate while old counts slowly lose weight: 610
        // counts in 61 s become 600 in 60 s. Counts can therefore be fractional.
        ch.counts *= WINDOW_MAX_S / ch.seconds;
        ch.seconds = WINDOW_MAX_S;
    }
    return n;
}

static int days_in_month(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    if (month == 2 && year % 4 == 0) return 29;  // 2000 to 2099
    return days[month - 1];
}

static void next_day(Instrument& in) {
    // A date past the month's end, such as 31 February, is tolerated until midnight and then rolls
    // to 1 March.
    if (++in.day > days_in_month(in.year, in.month)) {
        in.day = 1;
        if (++in.month > 12) {
            in.month = 1;
            in.year = (in.year + 1) % 100;
        }
    }
}

static void advance_clock_and_diary(Instrument& in, double dt) {
    in.day_seconds += dt;
    while (in.day_seconds >= 86400) {
        in.day_seconds -= 86400;
        next_day(in);
    }
    static const double periods[4] = {0, 60, 300, 1800};
    if (in.diary_period >= 1 && in.diary_period <= 3) {
        in.diary_elapsed += dt;
        // One long step can add several records: with a 60 s period and 130 s elapsed, two are
        // added and 10 s carry over. Time is still used up once the count has stopped at 9999.
        while (in.diary_elapsed >= periods[in.diary_period]) {
            in.diary_elapsed -= periods[in.diary_period];
            if (in.diary_count < 9999) in.diary_count++;
        }
    } else {
        // Switching the diary on later therefore starts with a full period.
        in.diary_elapsed = 0;
    }
}

static void dose_step(Instrument& in, double counts, double h) {
    // The conversion gives uSv per hour, hence the 3600. Subtraction of the background is not
    // applied to the dose.
    in.dose += model_convert(in, counts / h) * h / 3600.0;
    in.dose_time += h;
}

void model_advance(Instrument& in, double dt) {
    if (!(dt > 0)) return;
    // The cap bounds the day and diary loops; 1e9 s is about 11574 days.
    if (dt > 1e9) dt = 1e9;
    advance_clock_and_diary(in, dt);
    double rest = dt;
    if (rest > 2 * WINDOW_MAX_S) {
        // Only the last window's worth of counts can show; the rest only adds dose.
        double bulk = rest - WINDOW_MAX_S;
        // For dt = 200, 140 s are drawn as one Poisson count and the last 60 s run step by step,
        // which refills the windows cleared on the next line.
        dose_step(in, model_poisson(in, gamma_rate(in) * bulk), bulk);
        in.gamma = in.alpha = in.beta = Channel{};
        rest = WINDOW_MAX_S;
    }
    // Repeated subtraction can leave a rounding residue; a step that tiny would be meaningless, as
    // counts are divided by h.
    while (rest > 1e-9) {
        double h = rest < 1 ? rest : 1;
        dose_step(in, count_step(in, in.gamma, gamma_rate(in), h), h);
        count_step(in, in.alpha, alpha_rate(in), h);
        count_step(in, in.beta, beta_rate(in), h);
        rest -= h;
    }
}

void model_warm_up(Instrument& in) {
    for (int i = 0; i < (int)WINDOW_MAX_S; ++i) {
        count_step(in, in.gamma, gamma_rate(in), 1);
        count_step(in, in.alpha, alpha_rate(in), 1);
        count_step(in, in.beta, beta_rate(in), 1);
    }
}

void model_set_field(Instrument& in, double usv_per_h) {
    // The negated test turns NaN into 0 as well as negative values.
    if (!(usv_per_h >= 0)) usv_per_h = 0;
    if (usv_per_h > FIELD_MAX) usv_per_h = FIELD_MAX;
    double old_rate = gamma_rate(in);
    in.field = usv_per_h;
    double new_rate = gamma_rate(in);
    // A change the window would take many seconds to average out: restart,
    // with the counts of the second since the change already in.
    if (std::fabs(new_rate - old_rate) > 0.2 * old_rate + 1) {
        // From 0.12 uSv/h (6 counts/s) the limit is 2.2 counts/s: a move to 0.16 keeps the
        // windows, one to 0.17 restarts them. Alpha and beta restart too, since the gamma field
        // feeds their background.
        in.gamma = in.alpha = in.beta = Channel{};
        count_step(in, in.gamma, new_rate, 1);
        count_step(in, in.alpha, alpha_rate(in), 1);
        count_step(in, in.beta, beta_rate(in), 1);
    }
}

static double window_rate(const Channel& ch) { return ch.seconds > 0 ? ch.counts / ch.seconds : 0; }

double model_count_rate(const Instrument& in) { return window_rate(in.gamma); }

double model_dose_rate(const Instrument& in) {
    double d = model_convert(in, window_rate(in.gamma));
    // Each rate is converted before subtracting, because the conversion is not linear above the
    // breakpoint.
    if (in.background_rate != 0) d -= model_convert(in, in.background_rate);
    return d > 0 ? d : 0;
}

static double flux(const Instrument& in, const Channel& ch, double sensitivity, double factor) {
    double f = window_rate(ch) / sensitivity;
    if (in.background_rate != 0) f -= factor * model_convert(in, in.background_rate);
    return f > 0 ? f : 0;
}

double model_alpha_flux(const Instrument& in) {
    return flux(in, in.alpha, ALPHA_SENSITIVITY, in.alpha_background_factor);
}
double model_beta_flux(const Instrument& in) {
    return flux(in, in.beta, BETA_SENSITIVITY, in.beta_background_factor);
}

static double error_of(double counts) {
    // Guards the division on an empty window; 400 counts give 5 percent.
    if (counts < 1) return 100;
    double e = 100 / std::sqrt(counts);
    return e > 100 ? 100 : e;
}

double model_stat_error(const Instrument& in) {
    switch (in.mode) {
    // Dose mode has no window, so counts are worked back from the dose: 1 uSv is 50 * 3600 =
    // 180000 counts, an error of about 0.24 percent.
    case 2: return error_of(in.dose * GAMMA_SENSITIVITY * 3600);  // counts behind the dose
    case 3: return error_of(in.alpha.counts);
    case 4: return error_of(in.beta.counts);
    default: return error_of(in.gamma.counts);
    }
}

void model_set_date(Instrument& in, int year, int month, int day) {
    in.year = year;
    in.month = month;
    in.day = day;
}

void model_set_time(Instrument& in, int hour, int minute, int second) {
    long s = (long)hour * 3600 + (long)minute * 60 + second;
    // Times past midnight wrap and the date stays put: 23:59:75 is 86415 s and becomes 00:00:15.
    s %= 86400;
    if (s < 0) s += 86400;
    in.day_seconds = s;
}

void model_clock(const Instrument& in, int& hour, int& minute, int& second) {
    long s = (long)in.day_seconds;
    hour = (int)(s / 3600);
    minute = (int)(s / 60 % 60);
    second = (int)(s % 60);
}
