// refresh_screen and its change cache. UI thread only: called at start-up
// and by the 700 ms tick, always while the poller is idle, so device_status
// is read here without status_lock (the corrections written back take it).
#include "ui/refresh.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "diary/diary.h"
#include "link/device_status.h"
#include "present/panel.h"
#include "present/reading.h"
#include "ui/device_title.h"
#include "ui/ids.h"
#include "ui/screen.h"
#include "ui/shown_values.h"

ShownValues shown_values;
RefreshFlags refresh_flags;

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

int corrected_mode(int32_t mode) { return mode > 4 ? MODE_DOSE : mode; }

int corrected_language(int32_t language) {
    // lookup_text reads every language but 0 as English; a negative code is
    // made English here too, so the lists, the radio buttons and the texts agree.
    return (language > 1 || language < 0) ? LANGUAGE_ENGLISH : language;
}

int corrected_device_diary_period(int32_t period) {
    return static_cast<uint32_t>(period) > 3 ? 0 : period;
}

int threshold_unit_of_mode(int mode, TextId* unit) {
    switch (mode) {
    case MODE_SCAN: *unit = TXT_UNIT_PER_SEC; return 0;
    case MODE_GAMMA: *unit = TXT_UNIT_USV_H; return 0;
    case MODE_DOSE: *unit = TXT_UNIT_USV; return 0;
    case MODE_ALPHA:
    case MODE_BETA: *unit = TXT_UNIT_PER_MIN_CM; return 0;
    default: return 1;
    }
}

static double* shown_threshold_of_mode(int mode) {
    switch (mode) {
    case MODE_SCAN: return &shown_values.scan_threshold;
    case MODE_GAMMA: return &shown_values.gamma_threshold;
    case MODE_DOSE: return &shown_values.dose_threshold;
    case MODE_ALPHA: return &shown_values.alpha_threshold;
    case MODE_BETA: return &shown_values.beta_threshold;
    default: return nullptr;
    }
}

int threshold_of_mode(const DeviceStatus& status, int mode, double* value) {
    switch (mode) {
    case MODE_SCAN: *value = status.scan_threshold; return 0;
    case MODE_GAMMA: *value = status.gamma_threshold; return 0;
    case MODE_DOSE: *value = status.dose_threshold; return 0;
    case MODE_ALPHA: *value = status.alpha_threshold; return 0;
    case MODE_BETA: *value = status.beta_threshold; return 0;
    default: return 1;
    }
}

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

void prime_shown_values() {
    refresh_flags = RefreshFlags{};
    const DeviceStatus& s = device_status;
    shown_values.language = plus_one(s.language);
    shown_values.mode = plus_one(s.mode);
    shown_values.clock_hour = plus_one(s.clock_hour);
    shown_values.clock_minute = plus_one(s.clock_minute);
    shown_values.date_day = plus_one(s.date_day);
    shown_values.date_month = plus_one(s.date_month);
    shown_values.date_year = plus_one(s.date_year);
    shown_values.device_diary_period = plus_one(s.device_diary_period);
    shown_values.device_diary_count = plus_one(s.device_diary_count);
    shown_values.scan_threshold = s.scan_threshold + 1.0;
    shown_values.gamma_threshold = s.gamma_threshold + 1.0;
    shown_values.dose_threshold = s.dose_threshold + 1.0;
    shown_values.alpha_threshold = s.alpha_threshold + 1.0;
    shown_values.beta_threshold = s.beta_threshold + 1.0;
}

// A corrected code goes back into device_status under status_lock: the
// poller is idle now, but the recorder thread may be reading the record.
static void write_back(int32_t& field, int32_t value) {
    if (field == value) return;
    std::lock_guard<std::mutex> hold(status_lock);
    field = value;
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
    DeviceStatus& s = device_status;
    write_back(s.language, corrected_language(s.language));
    if (s.language == shown_values.language) return;
    shown_values.language = s.language;
    refresh_flags.refresh_all = true;

    format_device_title(s, s.language, device_title, DEVICE_TITLE_SIZE);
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
    if (refresh_flags.editing_clock) return;  // the operator is typing into one of them
    const DeviceStatus& s = device_status;
    struct Pair { int32_t value; int* shown; int id; };
    const Pair pairs[] = {
        {s.clock_hour, &shown_values.clock_hour, IDC_CLOCK_HOUR},
        {s.clock_minute, &shown_values.clock_minute, IDC_CLOCK_MINUTE},
        {s.date_day, &shown_values.date_day, IDC_DATE_DAY},
        {s.date_month, &shown_values.date_month, IDC_DATE_MONTH},
        {s.date_year, &shown_values.date_year, IDC_DATE_YEAR},
    };
    for (const Pair& p : pairs) {
        if (p.value == *p.shown) continue;
        *p.shown = p.value;
        show_number(p.id, "%02d", p.value);
    }
}

static void device_diary_section() {
    DeviceStatus& s = device_status;
    bool all = refresh_flags.refresh_all;
    if (s.device_diary_period != shown_values.device_diary_period || all) {
        write_back(s.device_diary_period, corrected_device_diary_period(s.device_diary_period));
        shown_values.device_diary_period = s.device_diary_period;
        screen_list_select(IDC_DEVICE_DIARY_PERIOD, s.device_diary_period);
        if (s.device_diary_count != shown_values.device_diary_count || all) {
            shown_values.device_diary_count = s.device_diary_count;
            show_number(IDC_DEVICE_DIARY_COUNT, "%d", s.device_diary_count);
        }
    } else if (s.device_diary_count != shown_values.device_diary_count) {
        shown_values.device_diary_count = s.device_diary_count;
        show_number(IDC_DEVICE_DIARY_COUNT, "%d", s.device_diary_count);
    }
}

static void mode_section() {
    const DeviceStatus& s = device_status;
    if (s.mode == shown_values.mode && !refresh_flags.refresh_all) return;
    shown_values.mode = s.mode;
    refresh_flags.background_on = false;
    refresh_flags.editing_threshold = false;
    refresh_flags.refresh_all = true;
    screen_list_select(IDC_MODE_LIST, s.mode);
    bool dose = s.mode == MODE_DOSE;
    screen_show(IDC_SUB_BACKGROUND, !dose);
    screen_show(IDC_RESET, !dose);
    screen_show(IDC_CLEAR_DOSE, dose);
    show_units();
}

static void threshold_section() {
    if (refresh_flags.editing_threshold) return;
    const DeviceStatus& s = device_status;
    double value;
    if (threshold_of_mode(s, s.mode, &value) != 0) return;
    double* shown = shown_threshold_of_mode(s.mode);
    if (value == *shown && !refresh_flags.refresh_all) return;
    *shown = value;
    refresh_flags.refresh_all = true;
    char text[352];  // room for any double in "%0.02f"
    std::snprintf(text, sizeof text, "%0.02f", value);
    screen_set_text(IDC_THRESHOLD_EDIT, text);
}

void refresh_screen() {
    DeviceStatus& s = device_status;
    refresh_flags.refresh_all = false;
    write_back(s.mode, corrected_mode(s.mode));
    language_section();
    clock_section();
    device_diary_section();
    // A NaN rate is non-zero: subtraction counts as on.
    bool background = s.background_rate != 0.0;
    screen_check(IDC_SUB_BACKGROUND, background);
    refresh_flags.background_on = background;
    mode_section();
    threshold_section();
    draw_panel(refresh_flags.refresh_all, refresh_flags.background_on);
    if (reading.over_threshold.load()) screen_play_click();
    record_on_crossing();
}
