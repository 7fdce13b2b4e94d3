// What the connection needs from the window, declared here and defined by
// the window side (src/ui), so the link never includes a ui header.
// Tests define their own. UI thread only.
#pragma once

void window_refresh();            // refresh_screen
void window_prime_shown_values(); // clear the editing/refresh flags, prime ShownValues
void window_stop_timer();         // KillTimer(1)
void window_release_panel();      // release_panel
void window_show_no_device();     // "No connected device" / "Error" box
void window_end_dialog();         // EndDialog(0)
