// What the refresh last showed, and the UI thread's four flags.
// UI thread only: written by the priming at connection start, by the
// refresh and (the two editing flags) by the control handlers.
#pragma once

struct ShownValues {
    int language, mode;
    int clock_hour, clock_minute, date_day, date_month, date_year;
    int device_diary_period, device_diary_count;
    double scan_threshold, gamma_threshold, dose_threshold, alpha_threshold, beta_threshold;
};
extern ShownValues shown_values;

struct RefreshFlags {
    bool refresh_all;        // cleared at the start of every refresh
    bool background_on;      // background_rate non-zero, unless the mode section ran
    bool editing_clock;      // a clock edit 1038..1042 has the focus
    bool editing_threshold;  // the threshold edit 1999 has the focus
};
extern RefreshFlags refresh_flags;
