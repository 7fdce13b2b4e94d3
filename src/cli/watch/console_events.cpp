// The console's side of the calls the core makes into the window: the
// connection's hooks (window_hooks.h), the refresh's screen and panel, and
// the diary's period and count. dosilink-cli links these in place of the
// window's, so the same refresh, evaluation and diary triggers run without a
// window. Main thread, except the two diary hooks (recorder thread too).
#include "cli/watch_state.h"
#include "diary/diary_hooks.h"
#include "link/window_hooks.h"
#include "present/panel.h"
#include "present/reading.h"
#include "ui/refresh.h"
#include "ui/screen.h"

WatchState watch_state;

void window_refresh() {
    refresh_screen();
    // The poller is still idle here: the sample is one block's values.
    watch_take_sample(&watch_state.sample);
    watch_state.refreshed = true;
}

void window_prime_shown_values() {
    prime_shown_values();
    panel_prime_shown_values();
    watch_state.have_panel = false;
}

// There is no timer and no panel bitmap: the loop stops ticking itself once
// the connection has ended.
void window_stop_timer() {}
void window_release_panel() {}
// The loop tells "lost" from "never found" and says so itself.
void window_show_no_device() {}
void window_end_dialog() { watch_state.connection_ended = true; }

// The refresh's controls: nothing to show, the values are printed from
// device_status and the evaluation instead.
void screen_set_caption(const char*) {}
void screen_set_text(int, const char*) {}
void screen_list_clear(int) {}
void screen_list_add(int, const char*) {}
void screen_list_select(int, int) {}
void screen_enable(int, bool) {}
void screen_show(int, bool) {}
void screen_check(int, bool) {}
void screen_play_click() {}

// The panel's change test and evaluation, as the window's draw makes them,
// without the drawing.
void draw_panel(bool refresh_all, bool) {
    PanelReading r;
    if (!panel_take_reading(refresh_all, &r)) return;
    evaluate_reading(r.value, r.threshold);
    watch_state.panel = r;
    watch_state.have_panel = true;
}

unsigned diary_window_read_period() { return watch_state.period_seconds.load(); }
void diary_window_show_count(int count) { watch_state.diary_records.store(count); }
