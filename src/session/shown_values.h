// What the refresh last took of the fields that decide what is to be shown
// again (refresh_all), and the refresh's flags. The session's thread only:
// primed at the connection's start, written by the refresh, and
// editing_threshold also by the window's threshold edit handler.
#pragma once

struct ShownValues {
    int language, mode;
    double scan_threshold, gamma_threshold, dose_threshold, alpha_threshold, beta_threshold;
};
extern ShownValues shown_values;

struct RefreshFlags {
    bool refresh_all;        // cleared at the start of every refresh
    bool background_on;      // background_rate non-zero, unless the mode section ran
    bool editing_threshold;  // the window's threshold edit has the focus; never set in watch
};
extern RefreshFlags refresh_flags;
