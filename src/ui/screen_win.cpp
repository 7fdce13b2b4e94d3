// The refresh's window calls on the main dialog. UI thread only.
#include "ui/screen.h"

#include <windows.h>
#include <mmsystem.h>

#include "ui/ids.h"
#include "ui/main_dialog_win.h"
#include "ui/text_win.h"

void screen_set_caption(const char* text) { set_text_1251(main_dialog.window, text); }

void screen_set_text(int id, const char* text) { set_item_text_1251(main_dialog.window, id, text); }

void screen_list_clear(int id) { SendDlgItemMessageW(main_dialog.window, id, CB_RESETCONTENT, 0, 0); }

void screen_list_add(int id, const char* text) {
    combo_add_1251(GetDlgItem(main_dialog.window, id), text);
}

void screen_list_select(int id, int index) {
    LRESULT count = SendDlgItemMessageW(main_dialog.window, id, CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) index = -1;  // clear rather than keep a stale item
    SendDlgItemMessageW(main_dialog.window, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void screen_enable(int id, bool enabled) { EnableWindow(GetDlgItem(main_dialog.window, id), enabled); }

void screen_show(int id, bool shown) {
    ShowWindow(GetDlgItem(main_dialog.window, id), shown ? SW_SHOW : SW_HIDE);
}

void screen_check(int id, bool checked) {
    CheckDlgButton(main_dialog.window, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void screen_play_click() {
    // SND_RESOURCE alone: synchronous, the refresh goes on when it has ended.
    PlaySoundA(MAKEINTRESOURCEA(IDW_CLICK), main_dialog.instance, SND_RESOURCE);
}
