// The indicator panel drawn into a control the window hands over: an
// off-screen bitmap copied onto the control in one piece. Declared without
// <windows.h>, so the window's portable refresh can call the draw. UI thread
// only.
#pragma once

struct PanelReading;

// The window side hands over its controls as window handles: the panel's
// (1010 in the main dialog) and the static that shows the measuring time
// (1035). `dialog` of paint_panel is the window whose WM_PAINT it answers.
void prepare_panel(void* panel_control, void* measuring_time_control);
// Draws one reading the session's refresh took and evaluated (`reading`
// holds its texts and bar), with the background row when background_on.
void draw_panel(const PanelReading& r, bool background_on);
long long paint_panel(void* dialog, unsigned message, unsigned long long wparam, long long lparam);
void release_panel();
