// The panel's change cache and the change test of each draw. Pure; the
// session's thread only (device_status is read without the lock, between
// poll cycles).
#include "link/device_status.h"
#include "present/panel_text.h"

PanelShownValues panel_shown_values;

void panel_prime_shown_values() {
    const DeviceStatus& d = device_status;
    PanelShownValues& p = panel_shown_values;
    p.count_rate = d.count_rate + 1.0;
    p.dose_rate = d.dose_rate + 1.0;
    p.alpha_flux = d.alpha_flux + 1.0;
    p.beta_flux = d.beta_flux + 1.0;
    p.stat_error = d.stat_error + 1.0;
    p.dose_time = d.dose_time + 1.0;
    p.dose = d.dose + 1.0;
}

namespace {

// One mode's row: what is compared with stat_error, and where it is kept.
// stat_error is compared but never stored: its member keeps the primed value,
// so these modes redraw at nearly every refresh and keep the measuring time
// and the background (neither is compared) up to date.
int take_rate(bool refresh_all, double value, double* shown) {
    if (!refresh_all && device_status.stat_error == panel_shown_values.stat_error && value == *shown)
        return 0;
    *shown = value;
    return 1;
}

void set_reading(PanelReading* out, TextId name, double value, double threshold, int dose_mode) {
    const DeviceStatus& d = device_status;
    out->mode_name = name;
    out->value = value;
    out->threshold = threshold;
    out->dose_mode = dose_mode;
    if (dose_mode)
        panel_time_text(out->upper_right, sizeof out->upper_right, lookup_text(TXT_TIME_PREFIX), d.dose_time);
    else
        panel_disp_text(out->upper_right, sizeof out->upper_right, lookup_text(TXT_DISP_PREFIX), d.stat_error);
    panel_clock_text(out->measuring_time, sizeof out->measuring_time, d.dose_time);
}

}  // namespace

int panel_take_reading(bool refresh_all, PanelReading* out) {
    const DeviceStatus& d = device_status;
    PanelShownValues& p = panel_shown_values;
    switch (d.mode) {
    case MODE_SCAN:
        if (!take_rate(refresh_all, d.count_rate, &p.count_rate)) return 0;
        set_reading(out, TXT_SCAN, d.count_rate, d.scan_threshold, 0);
        return 1;
    case MODE_GAMMA:
        if (!take_rate(refresh_all, d.dose_rate, &p.dose_rate)) return 0;
        set_reading(out, TXT_GAMMA, d.dose_rate, d.gamma_threshold, 0);
        return 1;
    case MODE_DOSE:
        if (!refresh_all && d.dose_time == p.dose_time && d.dose == p.dose) return 0;
        p.dose_time = d.dose_time;
        p.dose = d.dose;
        set_reading(out, TXT_DOSE, d.dose, d.dose_threshold, 1);
        return 1;
    case MODE_ALPHA:
        if (!take_rate(refresh_all, d.alpha_flux, &p.alpha_flux)) return 0;
        set_reading(out, TXT_ALPHA, d.alpha_flux, d.alpha_threshold, 0);
        return 1;
    case MODE_BETA:
        if (!take_rate(refresh_all, d.beta_flux, &p.beta_flux)) return 0;
        set_reading(out, TXT_BETA, d.beta_flux, d.beta_threshold, 0);
        return 1;
    default:
        // Not one of the five modes: nothing to evaluate and no name or
        // upper-right text to draw; the panel keeps its last picture.
        return 0;
    }
}
