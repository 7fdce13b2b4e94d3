// The connection's calls into the window (declared by the link). UI thread.
#include "link/window_hooks.h"

#include <windows.h>

#include "present/panel.h"
#include "ui/main_dialog_win.h"
#include "ui/refresh.h"

void window_refresh() { refresh_screen(); }

void window_prime_shown_values() {
    prime_shown_values();
    panel_prime_shown_values();
}

void window_stop_timer() {
    main_dialog.ending = true;  // the first step of every end of the connection
    if (main_dialog.window) KillTimer(main_dialog.window, 1);
}

void window_release_panel() { release_panel(); }

void window_show_no_device() {
    // English only, whatever the instrument's language.
    MessageBoxW(main_dialog.window, L"No connected device", L"Error", MB_ICONINFORMATION);
}

void window_end_dialog() { EndDialog(main_dialog.window, 0); }
