// Handlers of the instrument's controls: each turns one operator action into
// commands and sends them at once. The screen is not changed here beyond the
// threshold edit's corrected value; the refresh shows what the instrument
// reports back. UI thread only.
//
// status_lock is taken only around reads of mode/language, never across a
// send: the command functions take it themselves (a clock edit's store with
// the formatting of its commands), and send_command waits for a running poll
// exchange.
#include "ui/handlers_win.h"

#include <cstdio>
#include <mutex>

#include "link/commands.h"
#include "link/device_status.h"
#include "session/connection.h"
#include "session/refresh.h"
#include "session/shown_values.h"
#include "ui/ids.h"
#include "ui/main_dialog_win.h"
#include "ui/operator_texts.h"
#include "ui/refresh.h"
#include "ui/text_win.h"

static HWND dialog() { return main_dialog.window; }

int locked_status_language() {
    std::lock_guard<std::mutex> hold(status_lock);
    return device_status.language;
}

// The parser stores the raw code; a mode above 4 is shown as Dose, so a
// threshold typed for it is a Dose threshold.
static int locked_status_mode() {
    std::lock_guard<std::mutex> hold(status_lock);
    return corrected_mode(device_status.mode);
}

// "Send and check": a command that cannot be delivered ends the connection.
static void check_sent(int result) {
    if (result == 1) end_connection(1);
}

// Yes/No box in the instrument's language; true only for Yes, and only if
// the connection did not end while the box was open.
static bool confirmed(Prompt prompt) {
    int language = locked_status_language();
    int answer = message_box_1251(dialog(), prompt_text(prompt, language), prompt_caption(prompt, language),
                                  MB_ICONINFORMATION | MB_YESNO);
    return answer == IDYES && !main_dialog.ending;
}

// The edit's first line, at most max_chars characters, as Windows-1251 text.
static void read_first_line(int id, int max_chars, char* out, int out_size) {
    wchar_t line[64] = {};
    line[0] = static_cast<wchar_t>(max_chars);  // EM_GETLINE takes the room in the first word
    LRESULT n = SendDlgItemMessageW(dialog(), id, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
    if (n < 0) n = 0;
    if (n > max_chars) n = max_chars;
    int bytes = n ? WideCharToMultiByte(1251, 0, line, static_cast<int>(n), out, out_size - 1, nullptr, nullptr) : 0;
    out[bytes > 0 ? bytes : 0] = 0;
}

static void send_selected_mode() {
    int index = static_cast<int>(SendDlgItemMessageW(dialog(), IDC_MODE_LIST, CB_GETCURSEL, 0, 0));
    if (index < 0) return;  // no selection (type 5 in Alpha/Beta): "S-1" is no command
    check_sent(cmd_set_mode(index));
}

INT_PTR on_mode_list(int notification) {
    if (main_dialog.ending || notification != CBN_SELCHANGE) return TRUE;
    send_selected_mode();
    return TRUE;
}

INT_PTR on_reset() {
    if (main_dialog.ending) return TRUE;
    send_selected_mode();
    return TRUE;
}

INT_PTR on_sub_background() {
    if (main_dialog.ending) return TRUE;
    bool on = IsDlgButtonChecked(dialog(), IDC_SUB_BACKGROUND) == BST_CHECKED;
    cmd_set_background(on);  // the result is not examined
    return TRUE;
}

INT_PTR on_clear_dose() {
    if (main_dialog.ending) return TRUE;
    if (confirmed(PROMPT_CLEAR_DOSE)) check_sent(cmd_clear_dose());
    return TRUE;
}

INT_PTR on_language(int language) {
    if (main_dialog.ending) return TRUE;
    check_sent(cmd_set_language(language));
    return TRUE;
}

INT_PTR on_exit() {
    if (main_dialog.ending) return TRUE;
    end_connection(0);
    return TRUE;
}

INT_PTR on_sync_clock() {
    if (main_dialog.ending) return TRUE;
    check_sent(sync_device_clock());
    return TRUE;
}

static ClockField clock_field_of(int id) {
    switch (id) {
    case IDC_CLOCK_HOUR: return CLOCK_FIELD_HOUR;
    case IDC_CLOCK_MINUTE: return CLOCK_FIELD_MINUTE;
    case IDC_DATE_DAY: return CLOCK_FIELD_DAY;
    case IDC_DATE_MONTH: return CLOCK_FIELD_MONTH;
    default: return CLOCK_FIELD_YEAR;  // IDC_DATE_YEAR, the last id routed here
    }
}

INT_PTR on_clock_edit(int id, int notification) {
    if (main_dialog.ending) return TRUE;
    if (notification == EN_SETFOCUS) {
        shown_controls.editing_clock = true;
    } else if (notification == EN_KILLFOCUS) {
        char text[8];
        read_first_line(id, 2, text, sizeof text);
        int value = parse_clock_field(text);
        // stores the number, brings the fields into range, sends date then time
        check_sent(edit_device_clock(clock_field_of(id), value));
        shown_controls.editing_clock = false;
    }
    return TRUE;
}

INT_PTR on_threshold_edit(int notification) {
    if (main_dialog.ending) return TRUE;
    if (notification == EN_SETFOCUS) {
        refresh_flags.editing_threshold = true;
    } else if (notification == EN_KILLFOCUS) {
        refresh_flags.editing_threshold = false;
        char typed[40];
        read_first_line(IDC_THRESHOLD_EDIT, 31, typed, sizeof typed);
        ThresholdCommand command;
        int unsendable = format_threshold_command(locked_status_mode(), typed, &command);
        // Shows the value sent (clamped to the mode's range) at once; for a
        // mode without a threshold command, the typed value.
        char shown[352];
        std::snprintf(shown, sizeof shown, "%0.2f", command.value);
        set_item_text_1251(dialog(), IDC_THRESHOLD_EDIT, shown);
        if (!unsendable) check_sent(cmd_set_threshold(command.text));
    }
    return TRUE;
}

INT_PTR on_device_diary_period(int notification) {
    if (main_dialog.ending || notification != CBN_SELCHANGE) return TRUE;
    int index = static_cast<int>(SendDlgItemMessageW(dialog(), IDC_DEVICE_DIARY_PERIOD, CB_GETCURSEL, 0, 0));
    if (index < 0) return TRUE;
    check_sent(cmd_set_device_diary_period(index));
    return TRUE;
}

INT_PTR on_device_diary_clear() {
    if (main_dialog.ending) return TRUE;
    if (confirmed(PROMPT_CLEAR_DEVICE_DIARY)) check_sent(cmd_clear_device_diary());
    return TRUE;
}

INT_PTR on_device_diary_write() {
    if (main_dialog.ending) return TRUE;
    check_sent(cmd_write_device_diary());
    return TRUE;
}
