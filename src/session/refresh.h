// The refresh's own part, the same in every front end: one status block
// taken into the run of the connection. It writes the corrected codes back
// into device_status, decides what changed since it was last taken
// (shown_values, refresh_flags), keeps device_title, runs the panel's change
// test and the reading's evaluation, hands the outcome to the front end
// (session_refreshed) and then makes the crossing's diary row. What the
// window writes into its controls is the window's (ui/refresh.h).
//
// The session's thread only, and only while no poll is parsing: device_status
// is read here without status_lock (the corrections written back take it).
#pragma once
#include <cstdint>

#include "present/device_title.h"
#include "present/panel_text.h"

struct DeviceStatus;

// The instrument's description in the current language, built by the
// refresh at a change of language (format_device_title).
extern char device_title[DEVICE_TITLE_SIZE];

// What one refresh found, in the order the window shows it.
struct RefreshOutcome {
    bool language_changed;   // texts, caption (device_title) and lists are to be set again
    bool mode_changed;       // the mode changed, or the language did
    bool threshold_changed;  // the current mode's threshold is to be shown again: `threshold`
    double threshold;
    bool background;         // background subtraction on (background_rate non-zero; NaN counts)
    bool background_on;      // refresh_flags.background_on: the panel's background row
    bool refresh_all;        // refresh_flags.refresh_all at the end
    bool have_reading;       // the panel's change test found something to draw: `panel`,
    PanelReading panel;      // already evaluated into `reading`
};

// Called by the front end once after start_connection, and by on_refresh_tick.
void refresh_screen();

// Clears the flags and primes shown_values and the panel's cache to each
// field + 1, so the next refresh finds everything changed.
void prime_shown_values();

// Out-of-range codes from the instrument, corrected as the refresh writes
// them back. Pure.
int corrected_mode(int32_t mode);          // above 4 -> 2 (Dose)
int corrected_language(int32_t language);  // above 1 or below 0 -> 1 (English)
int corrected_device_diary_period(int32_t period);  // outside 0..3 -> 0 (Off)

// The unit row a mode's threshold is given in (the window's label 1014,
// the live page's threshold); 1 for a mode outside 0..4.
int threshold_unit_of_mode(int mode, TextId* unit);
// The threshold shown for a mode; 1 for a mode outside 0..4.
int threshold_of_mode(const DeviceStatus& status, int mode, double* value);
