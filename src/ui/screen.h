// What the refresh does to the main dialog, as plain calls on control ids
// with Windows-1251 texts. The Windows build defines them on the dialog
// (screen_win.cpp); native tests record them. UI thread only.
#pragma once

void screen_set_caption(const char* text);
void screen_set_text(int id, const char* text);
void screen_list_clear(int id);
void screen_list_add(int id, const char* text);
// An index the list does not hold (negative or past its end) leaves the list
// without a selection.
void screen_list_select(int id, int index);
void screen_enable(int id, bool enabled);
void screen_show(int id, bool shown);
void screen_check(int id, bool checked);
// The click while the reading is over its threshold; synchronous.
void screen_play_click();
