// DeviceStatus: the instrument's last reported state, and the lock that
// serialises the parser with every access made while a poll may be running.
//
// Threads: the poller writes the record while it parses (holding status_lock
// for the whole block). The refresh reads it without the lock, but only while
// poll_requested is 0. Everyone else (the window's handlers, clock commands,
// diary rows on the session's or the recorder thread) takes status_lock for
// its access.
#pragma once
#include <cstdint>
#include <mutex>

enum MeasurementMode { MODE_SCAN = 0, MODE_GAMMA = 1, MODE_DOSE = 2, MODE_ALPHA = 3, MODE_BETA = 4 };
enum Language { LANGUAGE_RUSSIAN = 0, LANGUAGE_ENGLISH = 1 };

// Longest value text a status field can carry.
constexpr int FIELD_TEXT_MAX = 40;

struct DeviceStatus {
    double alpha_threshold;          // A
    double beta_threshold;           // B
    double gamma_threshold;          // C
    double dose_threshold;           // D
    double alpha_background_factor;  // F
    double beta_background_factor;   // G
    int32_t raw_L;                   // L
    int32_t serial_number;           // M
    int32_t raw_O;                   // O
    double background_breakpoint;    // P
    int32_t language;                // Q
    int32_t device_diary_period;     // R
    int32_t mode;                    // S
    double background_slope;         // T
    double background_c0;            // U
    double background_c1;            // V
    double background_c2;            // W
    double background_c3;            // X
    // Y: widened to a whole value text, so nothing the instrument sends is cut.
    char firmware_version[FIELD_TEXT_MAX + 1];
    double dose_time;                // a, seconds
    double dose;                     // b, uSv
    double count_rate;               // c, 1/s
    double dose_rate;                // d, uSv/h
    double beta_flux;                // e
    double alpha_flux;               // f
    double stat_error;               // g, percent
    int32_t device_diary_count;      // k
    int32_t raw_l;                   // l
    double scan_threshold;           // p
    int32_t raw_q;                   // q
    double background_rate;          // s, non-zero: subtraction on
    int32_t clock_hour, clock_minute, clock_second;  // t
    int32_t date_year, date_month, date_day;         // u, year of the century
    int32_t production_date[3];                      // v, in the order received
    double raw_x;                    // x
    int32_t device_type;             // y
};

extern DeviceStatus device_status;
extern std::mutex status_lock;
