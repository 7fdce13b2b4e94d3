// The window's part of refresh_screen and the controls' change cache. UI
// thread only: the session's refresh calls session_refreshed after the start
// and at the 700 ms tick, always while the poller is idle, so device_status
// is read here without status_lock.
#include "ui/refresh.h"

#include <cstdint>
#include <cstdio>

#include "link/device_status.h"
#include "present/reading.h"
#include "present/device_title.h"
#include "session/refresh.h"
#include "session/session_events.h"
#include "ui/ids.h"
#include "ui/panel.h"
#include "ui/screen.h"

ShownControls shown_controls;

const Relabel relabels[] = {
    {IDC_TIME_FRAME, TXT_TIME, nullptr},
    {IDC_SYNC_CLOCK, TXT_SYNC_WITH_PC, nullptr},
    {IDC_MEASURE_FRAME, TXT_MEASURE, nullptr},
    {IDC_CLEAR_DOSE, TXT_CLEAR_DOSE, nullptr},
    {IDC_SUB_BACKGROUND, TXT_SUB_BACKGROUND, nullptr},
    {IDC_THRESHOLD_LABEL, TXT_THRESHOLD, nullptr},
    {IDC_LOCAL_DIARY_FRAME, TXT_LOCAL_DIARY, nullptr},
    {IDC_RECORD_PERIOD_ON, TXT_RECORD_PERIOD, nullptr},
    {IDC_DIARY_CLEAR, TXT_CLEAR, nullptr},
    {IDC_DIARY_WRITE, TXT_WRITE, nullptr},
    {IDC_DIARY_CHOOSE, TXT_CHOOSE, nullptr},
    {IDC_DIARY_OPEN, TXT_OPEN, nullptr},
    {IDC_DIARY_RECORDS_LABEL, TXT_RECORDS, nullptr},
    {IDC_DIARY_PATH_LABEL, TXT_DIARY_PATH, nullptr},
    {IDC_DEVICE_DIARY_FRAME, TXT_DEVICE_DIARY, nullptr},
    {IDC_DEVICE_DIARY_PERIOD_LABEL, TXT_RECORD_PERIOD, nullptr},
    {IDC_DEVICE_DIARY_RECORDS_LABEL, TXT_RECORDS, nullptr},
    {IDC_DEVICE_DIARY_CLEAR, TXT_CLEAR, nullptr},
    {IDC_DEVICE_DIARY_WRITE, TXT_WRITE, nullptr},
    {IDC_LANGUAGE_FRAME, TXT_LANGUAGE, nullptr},
    {IDC_RUSSIAN, -1, "\xD0\xF3\xF1"},  // "Рус" in both languages
    {IDC_ENGLISH, -1, "Eng"},
    {IDC_EXIT, TXT_EXIT, nullptr},
    {IDC_RESET, TXT_RESET, nullptr},
    {IDC_MEASURE_TIME_LABEL, TXT_MEASURE_TIME, nullptr},
    {IDC_EXPAND, TXT_DIARY, nullptr},
    {IDC_RECORD_PERIOD_UNIT, TXT_SEC, nullptr},
};
const int relabel_count = sizeof relabels / sizeof relabels[0];

static const TextId period_items[] = {TXT_OFF, TXT_1_MIN, TXT_5_MIN, TXT_30_MIN};

int mode_list_items(int32_t device_type, TextId items[5]) {
    int n = 0;
    items[n++] = TXT_SCAN;
    items[n++] = TXT_GAMMA;
    items[n++] = TXT_DOSE;
    if (device_type != 5) {  // type 5 measures no Alpha or Beta
        items[n++] = TXT_ALPHA;
        items[n++] = TXT_BETA;
    }
    return n;
}

// Field + 1 without signed overflow: the cache only has to differ.
static int plus_one(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

void prime_shown_controls() {
    const DeviceStatus& s = device_status;
    shown_controls.clock_hour = plus_one(s.clock_hour);
    shown_controls.clock_minute = plus_one(s.clock_minute);
    shown_controls.date_day = plus_one(s.date_day);
    shown_controls.date_month = plus_one(s.date_month);
    shown_controls.date_year = plus_one(s.date_year);
    shown_controls.device_diary_period = plus_one(s.device_diary_period);
    shown_controls.device_diary_count = plus_one(s.device_diary_count);
    shown_controls.editing_clock = false;
}

static void show_number(int id, const char* format, int value) {
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    screen_set_text(id, text);
}

void show_units() {
    int mode = device_status.mode;
    TextId unit;
    if (threshold_unit_of_mode(mode, &unit) == 0) screen_set_text(IDC_THRESHOLD_UNIT, lookup_text(unit));
    bool squared = mode == MODE_ALPHA || mode == MODE_BETA;
    screen_set_text(IDC_THRESHOLD_UNIT_SQUARED, squared ? "2" : " ");
}

static void language_section() {
    const DeviceStatus& s = device_status;
    screen_set_caption(device_title);
    for (int i = 0; i < relabel_count; ++i) {
        const Relabel& r = relabels[i];
        screen_set_text(r.id, r.row < 0 ? r.text : lookup_text(static_cast<TextId>(r.row)));
    }
    TextId modes[5];
    int mode_count = mode_list_items(s.device_type, modes);
    screen_list_clear(IDC_MODE_LIST);
    for (int i = 0; i < mode_count; ++i) screen_list_add(IDC_MODE_LIST, lookup_text(modes[i]));
    screen_list_clear(IDC_DEVICE_DIARY_PERIOD);
    for (TextId item : period_items) screen_list_add(IDC_DEVICE_DIARY_PERIOD, lookup_text(item));
    if (s.device_type == 5) {  // no diary in this instrument; stays disabled
        for (int id = IDC_DEVICE_DIARY_FRAME; id <= IDC_DEVICE_DIARY_WRITE; ++id) screen_enable(id, false);
    }
    // The radio buttons are set by hand here, not by a click, so the other
    // one is cleared too: a language switched on the instrument would
    // otherwise leave both marked.
    screen_check(IDC_RUSSIAN, s.language == LANGUAGE_RUSSIAN);
    screen_check(IDC_ENGLISH, s.language != LANGUAGE_RUSSIAN);
    show_units();
}

static void clock_section() {
    if (shown_controls.editing_clock) return;  // the operator is typing into one of them
    const DeviceStatus& s = device_status;
    struct Pair { int32_t value; int* shown; int id; };
    const Pair pairs[] = {
        {s.clock_hour, &shown_controls.clock_hour, IDC_CLOCK_HOUR},
        {s.clock_minute, &shown_controls.clock_minute, IDC_CLOCK_MINUTE},
        {s.date_day, &shown_controls.date_day, IDC_DATE_DAY},
        {s.date_month, &shown_controls.date_month, IDC_DATE_MONTH},
        {s.date_year, &shown_controls.date_year, IDC_DATE_YEAR},
    };
    for (const Pair& p : pairs) {
        if (p.value == *p.shown) continue;
        *p.shown = p.value;
        show_number(p.id, "%02d", p.value);
    }
}

// all: the language changed (the refresh_all of this point of the refresh).
static void device_diary_section(bool all) {
    const DeviceStatus& s = device_status;
    if (s.device_diary_period != shown_controls.device_diary_period || all) {
        shown_controls.device_diary_period = s.device_diary_period;
        screen_list_select(IDC_DEVICE_DIARY_PERIOD, s.device_diary_period);
        if (s.device_diary_count != shown_controls.device_diary_count || all) {
            shown_controls.device_diary_count = s.device_diary_count;
            show_number(IDC_DEVICE_DIARY_COUNT, "%d", s.device_diary_count);
        }
    } else if (s.device_diary_count != shown_controls.device_diary_count) {
        shown_controls.device_diary_count = s.device_diary_count;
        show_number(IDC_DEVICE_DIARY_COUNT, "%d", s.device_diary_count);
    }
}

static void mode_section() {
    const DeviceStatus& s = device_status;
    screen_list_select(IDC_MODE_LIST, s.mode);
    bool dose = s.mode == MODE_DOSE;
    screen_show(IDC_SUB_BACKGROUND, !dose);
    screen_show(IDC_RESET, !dose);
    screen_show(IDC_CLEAR_DOSE, dose);
    show_units();
}

void refresh_controls(const RefreshOutcome& o) {
    if (o.language_changed) language_section();
    clock_section();
    device_diary_section(o.language_changed);
    screen_check(IDC_SUB_BACKGROUND, o.background);
    if (o.mode_changed) mode_section();
    if (o.threshold_changed) {
        char text[352];  // room for any double in "%0.02f"
        std::snprintf(text, sizeof text, "%0.02f", o.threshold);
        screen_set_text(IDC_THRESHOLD_EDIT, text);
    }
    if (o.have_reading) draw_panel(o.panel, o.background_on);
    if (reading.over_threshold.load()) screen_play_click();
}

// The window's side of the session's first block and of every refresh.
void session_connected() { prime_shown_controls(); }

void session_refreshed(const RefreshOutcome& outcome) { refresh_controls(outcome); }
