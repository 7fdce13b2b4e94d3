// refresh_screen's own part and its change cache. The session's thread only:
// called after the start and by the tick, always while the poller is idle,
// so device_status is read here without status_lock (the corrections written
// back take it).
#include "session/refresh.h"

#include <cstdint>
#include <mutex>

#include "diary/diary.h"
#include "link/device_status.h"
#include "present/panel_text.h"
#include "present/reading.h"
#include "present/device_title.h"
#include "session/session_events.h"
#include "session/shown_values.h"

char device_title[DEVICE_TITLE_SIZE];

ShownValues shown_values;
RefreshFlags refresh_flags;

int corrected_mode(int32_t mode) { return mode > 4 ? MODE_DOSE : mode; }

int corrected_language(int32_t language) {
    // lookup_text reads every language but 0 as English; a negative code is
    // made English here too, so the lists, the radio buttons and the texts agree.
    return (language > 1 || language < 0) ? LANGUAGE_ENGLISH : language;
}

int corrected_device_diary_period(int32_t period) {
    return static_cast<uint32_t>(period) > 3 ? 0 : period;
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

// Field + 1 without signed overflow: the cache only has to differ.
static int plus_one(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

void prime_shown_values() {
    refresh_flags = RefreshFlags{};
    const DeviceStatus& s = device_status;
    shown_values.language = plus_one(s.language);
    shown_values.mode = plus_one(s.mode);
    shown_values.scan_threshold = s.scan_threshold + 1.0;
    shown_values.gamma_threshold = s.gamma_threshold + 1.0;
    shown_values.dose_threshold = s.dose_threshold + 1.0;
    shown_values.alpha_threshold = s.alpha_threshold + 1.0;
    shown_values.beta_threshold = s.beta_threshold + 1.0;
    panel_prime_shown_values();
}

// A corrected code goes back into device_status under status_lock: the
// poller is idle now, but the recorder thread may be reading the record.
static void write_back(int32_t& field, int32_t value) {
    if (field == value) return;
    std::lock_guard<std::mutex> hold(status_lock);
    field = value;
}

// Each section in the window's order: what a later one forces depends on
// refresh_all as the earlier ones left it.
static void language_section(RefreshOutcome* o) {
    DeviceStatus& s = device_status;
    if (s.language == shown_values.language) return;
    shown_values.language = s.language;
    refresh_flags.refresh_all = true;
    o->language_changed = true;
    format_device_title(s, s.language, device_title, DEVICE_TITLE_SIZE);
}

static void mode_section(RefreshOutcome* o) {
    const DeviceStatus& s = device_status;
    if (s.mode == shown_values.mode && !refresh_flags.refresh_all) return;
    shown_values.mode = s.mode;
    refresh_flags.background_on = false;
    refresh_flags.editing_threshold = false;
    refresh_flags.refresh_all = true;
    o->mode_changed = true;
}

static void threshold_section(RefreshOutcome* o) {
    if (refresh_flags.editing_threshold) return;
    const DeviceStatus& s = device_status;
    double value;
    if (threshold_of_mode(s, s.mode, &value) != 0) return;
    double* shown = shown_threshold_of_mode(s.mode);
    if (value == *shown && !refresh_flags.refresh_all) return;
    *shown = value;
    refresh_flags.refresh_all = true;
    o->threshold_changed = true;
    o->threshold = value;
}

void refresh_screen() {
    DeviceStatus& s = device_status;
    RefreshOutcome o{};
    refresh_flags.refresh_all = false;
    write_back(s.mode, corrected_mode(s.mode));
    write_back(s.language, corrected_language(s.language));
    // Whenever it is out of range: the period last taken is always in range.
    write_back(s.device_diary_period, corrected_device_diary_period(s.device_diary_period));
    language_section(&o);
    // A NaN rate is non-zero: subtraction counts as on.
    o.background = s.background_rate != 0.0;
    refresh_flags.background_on = o.background;
    mode_section(&o);
    threshold_section(&o);
    o.refresh_all = refresh_flags.refresh_all;
    o.background_on = refresh_flags.background_on;
    // The click and the crossing row depend on the evaluation, drawn or not.
    o.have_reading = panel_take_reading(refresh_flags.refresh_all, &o.panel) != 0;
    if (o.have_reading) evaluate_reading(o.panel.value, o.panel.threshold);
    session_refreshed(o);
    record_on_crossing();
}
