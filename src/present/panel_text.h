// The panel's small texts, its change cache and the choice of what it shows
// for the current mode. Pure; the session's thread (panel_take_reading reads
// device_status without the lock, like the refresh that calls it, and owns
// panel_shown_values).
#pragma once
#include <cstddef>
#include <string>

#include "present/text_table.h"

// text without the blanks the panel pads it with, before and after.
std::string panel_trimmed(const char* text);
// prefix + statistical error as a whole percent: "Disp.= 13%".
void panel_disp_text(char* out, std::size_t size, const char* prefix, double stat_error);
// prefix + dose time as hh:mm:ss: "Time = 01:02:03".
void panel_time_text(char* out, std::size_t size, const char* prefix, double dose_time);
// The measuring time alone, as the window shows it beside the panel:
// "01:02:03".
void panel_clock_text(char* out, std::size_t size, double dose_time);

// The panel's own change cache: reading values last drawn.
struct PanelShownValues {
    double count_rate, dose_rate, alpha_flux, beta_flux, stat_error, dose_time, dose;
};
extern PanelShownValues panel_shown_values;
void panel_prime_shown_values();  // each member = its DeviceStatus field + 1.0

struct PanelReading {
    TextId mode_name;
    double value, threshold;  // what evaluate_reading is to get
    int dose_mode;            // 1: the upper-right text is the dose time, no background row
    char upper_right[64];     // statistical error, or the dose time in Dose
    char measuring_time[32];  // the measuring time alone
};

// The change test of one draw. Returns 0 when nothing is to be drawn: the
// mode is not one of the five, or refresh_all is clear and every compared
// value equals the one last drawn. Otherwise stores the mode's drawn values
// in panel_shown_values, fills out (texts in device_status.language) and
// returns 1.
int panel_take_reading(bool refresh_all, PanelReading* out);
