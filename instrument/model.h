// The virtual instrument's state and its physical model: Poisson counts from
// the ambient field, windowed count rates, dose, the running clock and the
// device diary. Pure: time comes in as an explicit step, randomness from the
// record's own generator, so a seed and a sequence of steps give the same
// readings every time.
//
// Threads: the one record `instrument` is touched only under instrument_lock
// (fs.cpp's FUSE loop and the control socket thread); the functions here take
// the record by reference and lock nothing.
#pragma once
#include <cstdint>

// Counts per second registered per uSv/h of ambient gamma field.
constexpr double GAMMA_SENSITIVITY = 50.0;
// Counts per second per particle/(min*cm^2) in the alpha and beta channels.
constexpr double ALPHA_SENSITIVITY = 0.5;
constexpr double BETA_SENSITIVITY = 0.8;
// Detector dead time; the instrument's cubic background polynomial is the
// dead-time correction expanded to third order.
constexpr double DEAD_TIME_S = 5e-6;
// Count rate above which the instrument converts with the cubic polynomial.
constexpr double BACKGROUND_BREAKPOINT = 2000.0;
// Longest averaging window; a jump of the field restarts the window.
constexpr double WINDOW_MAX_S = 60.0;
// Largest ambient field the model accepts, uSv/h (keeps every text short).
constexpr double FIELD_MAX = 1e7;

// Counts of one detector channel over the current averaging window.
struct Channel {
    double counts;     // counts in the window
    double seconds;    // length of the window
    double total;      // counts since the window last restarted (error estimate)
};

struct Instrument {
    // identity
    int device_type;          // y
    int serial;               // M
    int produced[3];          // v, in the order given
    char firmware[41];        // Y, at most 40 characters, no commas

    // settings changed by commands
    int language;             // Q
    int mode;                 // S
    int diary_period;         // R: 0 off, 1 one minute, 2 five, 3 thirty
    int diary_count;          // k
    double scan_threshold;    // p
    double gamma_threshold;   // C
    double dose_threshold;    // D
    double alpha_threshold;   // A
    double beta_threshold;    // B
    double background_rate;   // s: counts/s, 0 = subtraction off

    // calibration and raw keys, fixed at start
    double alpha_background_factor;  // F
    double beta_background_factor;   // G
    double background_breakpoint;    // P
    double background_slope;         // T
    double background_c[4];          // U V W X
    int raw_L, raw_O, raw_l, raw_q;
    double raw_x;

    // the world
    double field;             // ambient gamma field, uSv/h
    double alpha_field;       // true alpha surface flux, 1/(min*cm^2)
    double beta_field;        // true beta surface flux

    // the model
    Channel gamma, alpha, beta;
    double dose;              // b, uSv
    double dose_time;         // a, seconds
    int year, month, day;     // u: two-digit year
    double day_seconds;       // t: seconds since midnight
    double diary_elapsed;     // seconds since the device diary last added a record
    uint64_t rng;
};

// Defaults of a fresh instrument of type 0 with the given seed. The clock
// starts at the date and time given (two-digit year).
void model_init(Instrument& in, uint64_t seed, int year, int month, int day, int seconds_of_day);

// Advances the world by dt seconds (negative or NaN counts as 0).
void model_advance(Instrument& in, double dt);

// Fills the averaging windows as if the instrument had been counting for a
// while; clock, dose and diary do not move.
void model_warm_up(Instrument& in);

// Sets the ambient field; the windows restart when it jumps by more than the
// counting noise would explain, so the readings follow at once.
void model_set_field(Instrument& in, double usv_per_h);

// Readings as the status block reports them.
double model_count_rate(const Instrument& in);    // c, counts/s
double model_dose_rate(const Instrument& in);     // d, uSv/h, background subtracted when on
double model_alpha_flux(const Instrument& in);    // f
double model_beta_flux(const Instrument& in);     // e
double model_stat_error(const Instrument& in);    // g, percent, of the current mode's reading

// The instrument's conversion of a count rate to uSv/h (linear up to the
// breakpoint, cubic above it), the same one the program applies to "s".
double model_convert(const Instrument& in, double counts_per_s);

// Clock helpers
void model_set_date(Instrument& in, int year, int month, int day);
void model_set_time(Instrument& in, int hour, int minute, int second);
void model_clock(const Instrument& in, int& hour, int& minute, int& second);

// Random numbers (splitmix64); exposed for the tests.
double model_uniform(Instrument& in);             // [0, 1)
double model_poisson(Instrument& in, double mean);
