// Handlers of the main dialog's controls, called by main_dialog_proc's
// WM_COMMAND dispatch with the notification code. UI thread only; each
// returns TRUE to the dialog manager.
#pragma once
#include <windows.h>

// device_status.language under status_lock; never call with the lock held.
int locked_status_language();

// Instrument controls (handlers_win.cpp)
INT_PTR on_mode_list(int notification);
INT_PTR on_reset();
INT_PTR on_sub_background();
INT_PTR on_clear_dose();
INT_PTR on_language(int language);
INT_PTR on_exit();
INT_PTR on_sync_clock();
INT_PTR on_clock_edit(int id, int notification);
INT_PTR on_threshold_edit(int notification);
INT_PTR on_device_diary_period(int notification);
INT_PTR on_device_diary_clear();
INT_PTR on_device_diary_write();

// Local diary controls (diary_controls_win.cpp)
INT_PTR choose_diary();
INT_PTR open_diary_viewer();
INT_PTR clear_diary();
INT_PTR on_write_record_now();
INT_PTR on_record_period_box();
INT_PTR on_record_period_edit(int notification);
