// The main dialog's procedure: start-up, the message routing, the collapsed
// and expanded heights, the Enter button and the threshold edit's character
// filter. UI thread only.
#include "ui/main_dialog_win.h"

#include <thread>

#include "diary/diary.h"
#include "session/connection.h"
#include "session/refresh.h"
#include "ui/dialog_geometry.h"
#include "ui/handlers_win.h"
#include "ui/ids.h"
#include "ui/panel.h"

// Lays the window out and connects when WM_INITDIALOG arrives, and only if that succeeds creates
// the threshold edit, the recorder thread and the refresh timer. From then on WM_TIMER drives the
// refresh, and WM_COMMAND goes through on_command to the control handlers. main_dialog is the
// state they share. compute_dialog_geometry has to fill it and geometry before the window is
// resized or the edit is placed.
MainDialog main_dialog;

void focus_exit_button() { SetFocus(GetDlgItem(main_dialog.window, IDC_EXIT)); }

// SWP_NOMOVE makes the 0, 0 position count for nothing. Without SWP_NOZORDER the null second
// argument is HWND_TOP, so a resize also raises the window.
static void resize_window(SIZE size) {
    SetWindowPos(main_dialog.window, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOOWNERZORDER);
}

static DialogGeometry geometry;

// Works from the window as the dialog manager made it, so it needs main_dialog.window set. For
// example, units of 2.5 px give 875 x 755; with a frame of 16 x 39 the width becomes 891 and the
// collapsed height 424 + 39 = 463.
void compute_dialog_geometry() {
    HWND dialog = main_dialog.window;
    RECT units = {0, 0, 350, 302};
    MapDialogRect(dialog, &units);
    RECT window_rect, client_rect;
    GetWindowRect(dialog, &window_rect);
    GetClientRect(dialog, &client_rect);
    int frame_width = (window_rect.right - window_rect.left) - (client_rect.right - client_rect.left);
    int frame_height = (window_rect.bottom - window_rect.top) - (client_rect.bottom - client_rect.top);
    geometry = dialog_geometry(units.right - units.left, units.bottom - units.top, frame_width, frame_height);
    main_dialog.collapsed_size = {geometry.width, geometry.collapsed_height};
    main_dialog.expanded_size = {geometry.width, geometry.expanded_height};
}

// Only typed characters are judged: digits, backspace (8) and the point pass, so a decimal comma
// is dropped. Other messages go on to the edit's own procedure, without which it would neither
// draw nor take the focus.
LRESULT CALLBACK threshold_edit_filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CHAR) {
        bool allowed = (wparam >= '0' && wparam <= '9') || wparam == 8 || wparam == '.';
        if (!allowed) return 0;  // the edit never sees it
    }
    return CallWindowProcW(main_dialog.threshold_previous_proc, window, message, wparam, lparam);
}

static void create_threshold_edit() {
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_RIGHT,
                                geometry.edit_x, geometry.edit_y, geometry.edit_width, geometry.edit_height,
                                main_dialog.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_THRESHOLD_EDIT)),
                                main_dialog.instance, nullptr);
    main_dialog.threshold_previous_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(threshold_edit_filter)));
}

static BOOL start_up(HWND dialog) {
    main_dialog.window = dialog;  // before any thread exists
    main_dialog.expanded = false;
    compute_dialog_geometry();
    resize_window(main_dialog.collapsed_size);
    SetDlgItemTextW(dialog, IDC_RECORD_PERIOD, L"60");
    EnableWindow(GetDlgItem(dialog, IDC_DIARY_CLEAR), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_DIARY_WRITE), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_DIARY_OPEN), FALSE);
    // On failure neither the recorder thread nor the timer has been started yet, so nothing else
    // is running when the dialog ends.
    if (start_connection() == 1) {
        end_connection(1);  // the message box, then the dialog ends unseen
        return FALSE;
    }
    create_threshold_edit();
    prepare_panel(GetDlgItem(dialog, IDC_PANEL), GetDlgItem(dialog, IDC_MEASURE_TIME));
    refresh_take_status();
    focus_exit_button();
    // Needs main_dialog.window, which the diary's hooks use from this thread. Without detach,
    // destroying the still joinable std::thread would terminate the program.
    std::thread(recorder_main).detach();  // runs until the program ends
    SetTimer(dialog, 1, REFRESH_TICK_MS, nullptr);
    return TRUE;
}

static INT_PTR toggle_expanded() {
    main_dialog.expanded = !main_dialog.expanded;
    resize_window(main_dialog.expanded ? main_dialog.expanded_size : main_dialog.collapsed_size);
    return TRUE;
}

static INT_PTR on_command(int id, int notification) {
    switch (id) {
    case IDC_EXPAND: return toggle_expanded();
    // Typing 0.5 in the threshold edit and pressing Enter moves the focus to Exit; SetFocus
    // delivers EN_KILLFOCUS before it returns, and on_threshold_edit then reads and sends the
    // value.
    case IDC_ENTER:
        // Enter in an edit: moving the focus away commits the edit through
        // its EN_KILLFOCUS handler.
        focus_exit_button();
        return TRUE;
    case IDC_DIARY_CHOOSE: return choose_diary();
    case IDC_DIARY_OPEN: return open_diary_viewer();
    case IDC_DIARY_CLEAR: return clear_diary();
    case IDC_DIARY_WRITE: return on_write_record_now();
    case IDC_RECORD_PERIOD_ON: return on_record_period_box();
    case IDC_RECORD_PERIOD: return on_record_period_edit(notification);
    case IDC_MODE_LIST: return on_mode_list(notification);
    case IDC_SUB_BACKGROUND: return on_sub_background();
    case IDC_CLEAR_DOSE: return on_clear_dose();
    case IDC_RUSSIAN: return on_language(0);
    case IDC_ENGLISH: return on_language(1);
    case IDC_EXIT: return on_exit();
    case IDC_RESET: return on_reset();
    case IDC_SYNC_CLOCK: return on_sync_clock();
    case IDC_CLOCK_HOUR:
    case IDC_CLOCK_MINUTE:
    case IDC_DATE_DAY:
    case IDC_DATE_MONTH:
    case IDC_DATE_YEAR: return on_clock_edit(id, notification);
    case IDC_THRESHOLD_EDIT: return on_threshold_edit(notification);
    case IDC_DEVICE_DIARY_PERIOD: return on_device_diary_period(notification);
    case IDC_DEVICE_DIARY_CLEAR: return on_device_diary_clear();
    case IDC_DEVICE_DIARY_WRITE: return on_device_diary_write();
    default: return FALSE;  // IDCANCEL from Esc among them: nothing happens
    }
}

INT_PTR CALLBACK main_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: return start_up(window);
    // start_up returned TRUE, which lets the dialog manager focus its own default control; this
    // moves the focus to Exit as the window appears.
    case WM_SHOWWINDOW: focus_exit_button(); return TRUE;
    case WM_PAINT: return static_cast<INT_PTR>(paint_panel(window, message, wparam, lparam));
    case WM_CLOSE:
        // A second close can arrive while the first is still ending the connection, and must not
        // end it again.
        if (main_dialog.ending) return TRUE;
        close_diary();
        end_connection(0);
        return TRUE;
    case WM_TIMER: on_refresh_tick(); return TRUE;
    case WM_COMMAND: return on_command(LOWORD(wparam), HIWORD(wparam));
    default: return FALSE;
    }
}
