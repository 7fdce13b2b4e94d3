// The indicator panel drawn into control 1010: an off-screen bitmap copied
// onto the control in one piece. UI thread only.
#pragma once

// The panel's own change cache: reading values last drawn.
struct PanelShownValues {
    double count_rate, dose_rate, alpha_flux, beta_flux, stat_error, dose_time, dose;
};
extern PanelShownValues panel_shown_values;
void panel_prime_shown_values();  // each member = its DeviceStatus field + 1.0

// Windows side (panel_win.cpp). `dialog` is the main dialog's window handle.
void prepare_panel(void* dialog);
void draw_panel(bool refresh_all, bool background_on);
long long paint_panel(void* dialog, unsigned message, unsigned long long wparam, long long lparam);
void release_panel();
