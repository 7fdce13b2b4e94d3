// The indicator panel drawn into a control the window hands over: an
// off-screen bitmap copied onto the control in one piece. UI thread only.
#pragma once

// The panel's own change cache: reading values last drawn.
struct PanelShownValues {
    double count_rate, dose_rate, alpha_flux, beta_flux, stat_error, dose_time, dose;
};
extern PanelShownValues panel_shown_values;
void panel_prime_shown_values();  // each member = its DeviceStatus field + 1.0

// Windows side (panel_win.cpp). The window side hands over its controls as
// window handles: the panel's (1010 in the main dialog) and the static that
// shows the measuring time (1035); present/ knows no dialog ids. `dialog`
// of paint_panel is the window whose WM_PAINT it answers.
void prepare_panel(void* panel_control, void* measuring_time_control);
void draw_panel(bool refresh_all, bool background_on);
long long paint_panel(void* dialog, unsigned message, unsigned long long wparam, long long lparam);
void release_panel();
