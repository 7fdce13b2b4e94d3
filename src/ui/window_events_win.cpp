// The window's side of the connection's end (session_events.h); the
// connected and refreshed events are the refresh's (refresh.cpp). UI thread.
#include "session/session_events.h"

#include <windows.h>

#include "ui/main_dialog_win.h"
#include "ui/panel.h"

void session_ending() {
    main_dialog.ending = true;  // from here on no handler sends anything
    if (main_dialog.window) KillTimer(main_dialog.window, 1);
    release_panel();
}

void session_lost() {
    // English only, whatever the instrument's language.
    MessageBoxW(main_dialog.window, L"No connected device", L"Error", MB_ICONINFORMATION);
}

void session_ended() { EndDialog(main_dialog.window, 0); }
