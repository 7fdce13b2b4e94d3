// The refresh's sample: taken from device_status, the diary's values and
// the present reading on the session's thread, between poll cycles; the
// record and the normalized values are pure.
#include "session/sample.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diary/diary.h"
#include "diary/diary_record_row.h"
#include "link/device_status.h"
#include "present/cp1251_utf8.h"
#include "present/reading.h"
#include "session/refresh.h"

void sample_take(bool have_panel, const PanelReading& panel, RefreshSample* s) {
    const DeviceStatus& d = device_status;
    s->values = diary_current_values();
    // A mode the panel does not know keeps the panel's last picture; that
    // is no reading of now.
    s->have_reading = have_panel && d.mode >= MODE_SCAN && d.mode <= MODE_BETA;
    s->mode_name = panel.mode_name;
    std::snprintf(s->value_text, sizeof s->value_text, "%s", reading.value_text);
    s->reading_value = panel.value;
    std::snprintf(s->unit_text, sizeof s->unit_text, "%s", reading.unit_text);
    s->unit_squared = reading.unit_squared;
    s->unit.clear();
    cp1251_append_utf8(&s->unit, s->unit_text);
    if (s->unit_squared) s->unit += "\xC2\xB2";
    s->ratio = reading.ratio;
    s->have_threshold = threshold_of_mode(d, d.mode, &s->threshold) == 0;
    s->readings[SAMPLE_SCAN] = d.count_rate;
    s->readings[SAMPLE_GAMMA] = d.dose_rate;
    s->readings[SAMPLE_DOSE] = d.dose;
    s->readings[SAMPLE_ALPHA] = d.alpha_flux;
    s->readings[SAMPLE_BETA] = d.beta_flux;
    s->serial_number = d.serial_number;
    format_device_title(d, d.language, s->description, sizeof s->description);
    s->instrument.clear();
    cp1251_append_utf8(&s->instrument, s->description);
    sample_fill_record(s);
}

double sample_shown_value(const RefreshSample& s) {
    // The panel's text holds 31 characters; only a reading beyond 10^27 or
    // so fills it, and may have been cut. Such a reading has no decimals left
    // to round, so its number is the reading itself in the shown unit (a
    // Gamma or Dose reading that big is two steps of 1000 down, in Sv).
    if (std::strlen(s.value_text) + 1 < sizeof s.value_text) return std::strtod(s.value_text, nullptr);
    double v = s.reading_value;
    if (s.values.mode == MODE_GAMMA || s.values.mode == MODE_DOSE) v = v / 1000.0 / 1000.0;
    return v;
}

void sample_fill_record(RefreshSample* s) {
    int language = s->values.language == LANGUAGE_RUSSIAN ? LANGUAGE_RUSSIAN : LANGUAGE_ENGLISH;
    // The row and the instrument in one text, whole before any view is taken.
    auto texts = std::make_shared<std::string>(format_record_row(1, s->values));
    const size_t row_size = texts->size();
    *texts += s->instrument;
    std::string_view all(*texts);
    DiaryRecord r{};
    s->have_record = diary_record_of_row(all.substr(0, row_size), language, &r) == nullptr;
    r.offset = 0;
    r.instrument = all.substr(row_size);
    s->record = s->have_record ? r : DiaryRecord{};
    s->record_texts = std::move(texts);
    s->have_normalized = s->have_record && s->record.have_normalized;
    s->normalized_value = s->have_record ? s->record.normalized_value : 0;
    s->normalized_unit = s->have_record ? s->record.normalized_unit : std::string_view();
    // The diary's row holds a flux in whole particles; the panel shows it
    // with two decimals in that same unit, and so do the status and chart.
    const int mode = s->values.mode;
    if (s->have_record && s->have_reading && (mode == MODE_ALPHA || mode == MODE_BETA)) {
        double shown = sample_shown_value(*s);
        s->have_normalized = std::isfinite(shown);
        s->normalized_value = s->have_normalized ? shown : 0;
    }
}
