// The recorded screen and the fake panel draw for the ui tests.
#include "ui_fake_screen.h"

#include "present/reading.h"
#include "session/shown_values.h"
#include "ui/panel.h"
#include "ui/screen.h"

// These functions stand in for the real screen and panel drawing and store what they are given in
// one global record, which tests read back. A control's entry is created the first time its id is
// used, so one that was never touched reads as the defaults.
FakeScreen fake_screen;

void screen_set_caption(const char* text) {
    fake_screen.caption = text;
    ++fake_screen.caption_writes;
}
void screen_set_text(int id, const char* text) {
    FakeControl& c = fake_screen.controls[id];
    c.text = text;
    ++c.writes;
}
void screen_list_clear(int id) {
    fake_screen.controls[id].items.clear();
    // The selection goes with the items, as its index would point at nothing.
    fake_screen.controls[id].selected = -1;
}
void screen_list_add(int id, const char* text) { fake_screen.controls[id].items.push_back(text); }
void screen_list_select(int id, int index) {
    FakeControl& c = fake_screen.controls[id];
    // An index outside the list becomes -1, so items have to be added before one is selected.
    c.selected = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
}
void screen_enable(int id, bool enabled) { fake_screen.controls[id].enabled = enabled; }
void screen_show(int id, bool shown) { fake_screen.controls[id].shown = shown; }
void screen_check(int id, bool checked) { fake_screen.controls[id].checked = checked; }
void screen_play_click() { ++fake_screen.clicks; }

void draw_panel(const PanelReading&, bool background_on) {
    ++fake_screen.draws;
    // Copied at the moment of drawing, since the flag may change afterwards.
    fake_screen.last_draw_refresh_all = refresh_flags.refresh_all;
    fake_screen.last_draw_background_on = background_on;
    // Drawing also leaves the threshold result in reading; the test picks that result beforehand.
    reading.over_threshold = fake_screen.over_threshold_on_draw ? 1 : 0;
}
