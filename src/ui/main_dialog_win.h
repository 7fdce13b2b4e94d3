// The main dialog's record and its procedure. The handle is written once at
// start-up, before the poller and the recorder start; everything else here
// is the UI thread's.
#pragma once
#include <windows.h>

struct MainDialog {
    HWND window;                      // the dialog; also read by the recorder thread
    HINSTANCE instance;               // the program's module, kept by the entry
    WNDPROC threshold_previous_proc;  // the edit class's procedure behind the filter
    bool expanded;                    // false at start
    // end_connection has begun (set by its first step): from then on no
    // handler sends anything, so nothing follows the exit commands or the
    // lost-device message -- an edit losing the focus as the window goes
    // away would otherwise still commit.
    bool ending;
    SIZE collapsed_size, expanded_size;  // window sizes in pixels (see dialog_geometry)
};
extern MainDialog main_dialog;

INT_PTR CALLBACK main_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK threshold_edit_filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void focus_exit_button();

// The dialog's pixel sizes for the template's real dialog units (UI thread,
// at start-up, once the dialog exists).
void compute_dialog_geometry();
