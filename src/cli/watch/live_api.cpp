// The live page's answers from snapshots: status JSON, events, history
// entries. Pure; the HTTP server's thread.
//
// Texts the page shows come from the window's own text table and panel
// texts, converted from Windows-1251 to UTF-8; the page puts every one of
// them in as text, so an instrument's "<b>" stays those three characters.
#include "cli/watch/live_api.h"

#include <cmath>
#include <cstdio>

#include "cli/watch/live_time.h"
#include "diary/diary_reader.h"
#include "link/device_status.h"
#include "present/cp1251_utf8.h"
#include "present/panel_layout.h"
#include "present/panel_text.h"
#include "present/text_table.h"
#include "session/refresh.h"

namespace {

bool same_colour(PanelColour a, PanelColour b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

std::string utf8(const char* cp1251) {
    std::string out;
    cp1251_append_utf8(&out, cp1251);
    return out;
}

void key(std::string& out, const char* name) {
    // The last character alone decides the comma, so this works for the outer object and for one
    // nested or appended later. A text value ending in "{" cannot mislead it, because its closing
    // quote comes last.
    if (out.size() > 1 && out.back() != '{') out += ',';
    watch_json_string(out, name);
    out += ':';
}

void text_field(std::string& out, const char* name, const std::string& value) {
    key(out, name);
    watch_json_string(out, value);
}

void iso_field(std::string& out, const char* name, int64_t civil) {
    char text[LIVE_ISO_SIZE];
    live_iso_text(civil, text);
    text_field(out, name, text);
}

// The panel's texts in the instrument's language (as the refresh corrects it).
std::string panel_json(const LiveSnapshot& s) {
    const WatchSample& w = s.sample;
    // Every text below is looked up in this corrected language, not in the raw values.language.
    int language = corrected_language(w.values.language);
    std::string out = "{";
    text_field(out, "language", language == LANGUAGE_RUSSIAN ? "ru" : "en");
    key(out, "have_reading");
    out += w.have_reading ? "true" : "false";
    // These stay empty without a reading, yet their fields are still written, so the object has
    // the same keys in either case.
    std::string mode_name, value, unit, upper;
    if (w.have_reading) {
        mode_name = utf8(lookup_text_in(static_cast<TextId>(w.mode_name), language));
        value = panel_trimmed(w.value_text);
        unit = utf8(w.unit_text);
        char text[64];
        // Dose mode shows the dose time in this corner; every other mode shows the statistical
        // error.
        if (w.values.mode == MODE_DOSE)
            panel_time_text(text, sizeof text, lookup_text_in(TXT_TIME_PREFIX, language), w.values.dose_time);
        else
            panel_disp_text(text, sizeof text, lookup_text_in(TXT_DISP_PREFIX, language), w.values.stat_error);
        upper = utf8(text);
    }
    text_field(out, "mode_name", mode_name);
    text_field(out, "value_text", value);
    text_field(out, "unit_text", unit);
    key(out, "unit_squared");
    out += w.have_reading && w.unit_squared ? "true" : "false";
    text_field(out, "upper_right", upper);
    // Without a reading the ratio counts as 0, which gives 0 percent and the colour of an empty
    // bar.
    LiveBar bar = live_bar(w.have_reading ? w.ratio : 0);
    key(out, "bar_percent");
    watch_json_number(out, bar.percent);
    text_field(out, "bar_colour", bar.colour);
    text_field(out, "threshold_label", utf8(lookup_text_in(TXT_THRESHOLD, language)));
    std::string threshold, threshold_unit;
    TextId unit_row;
    // unit_row has no initial value: it may be read only after threshold_unit_of_mode has returned
    // 0, so that call must stay in this condition.
    if (w.have_threshold && threshold_unit_of_mode(w.values.mode, &unit_row) == 0) {
        // As the window's threshold edit writes it, with the unit label beside it.
        char text[352];
        // Always two decimals, so 0.3 becomes "0.30". The buffer holds even the largest double,
        // whose whole part has 309 digits.
        std::snprintf(text, sizeof text, "%0.02f", w.threshold);
        threshold = text;
        threshold_unit = utf8(lookup_text_in(unit_row, language));
    }
    text_field(out, "threshold_text", threshold);
    text_field(out, "threshold_unit", threshold_unit);
    key(out, "threshold_unit_squared");
    // Follows the mode alone, whether or not there is a threshold to show.
    out += w.values.mode == MODE_ALPHA || w.values.mode == MODE_BETA ? "true" : "false";
    text_field(out, "time_label", utf8(lookup_text_in(TXT_TIME, language)));
    out += '}';
    return out;
}

// The --json line's fields while no instrument has answered yet.
void no_sample_fields(std::string& out) {
    // The fields are written in several small groups to keep their order. Values that do not exist
    // yet are null, while the unit and instrument texts are empty strings.
    for (const char* name : {"time", "mode", "value"}) {
        key(out, name);
        out += "null";
    }
    text_field(out, "unit", "");
    for (const char* name : {"stat_error", "dose_time"}) {
        key(out, name);
        out += "null";
    }
    key(out, "over_threshold");
    out += "false";
    for (const char* name : {"threshold", "normalized_value"}) {
        key(out, name);
        out += "null";
    }
    text_field(out, "normalized_unit", "");
    for (const char* name : {"serial_number", "device_type"}) {
        key(out, name);
        out += "null";
    }
    text_field(out, "instrument", "");
}

// What failed this run: one object per output with a failure, in
// WatchOutput order; [] when nothing did.
std::string errors_json(const MetricsSnapshot& m) {
    std::string out = "[";
    for (int i = 0; i < WATCH_OUTPUTS; ++i) {
        const WatchFailure& f = m.failures[i];
        // An output that has failed stays listed after it recovers, with "ongoing" false; only a
        // count of 0 leaves it out.
        if (f.count == 0) continue;
        // key() puts commas between fields only, so the one between objects is added here. A size
        // above 1 means an object already follows the "[".
        if (out.size() > 1) out += ',';
        out += '{';
        text_field(out, "what", watch_output_name(i));
        iso_field(out, "since", f.first);
        iso_field(out, "last", f.last);
        key(out, "count");
        out += std::to_string(f.count);
        text_field(out, "reason", f.reason);
        key(out, "ongoing");
        out += f.ongoing ? "true" : "false";
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace

LiveBar live_bar(double ratio) {
    // The colour by the panel's own rule, on a layout of any size.
    static const PanelLayout layout = [] {
        // Built on the first call and reused afterwards; the language makes this initialization
        // safe between threads.
        PanelLayout l;
        panel_layout(&l, PanelRect{0, 0, 480, 120});
        return l;
    }();
    PanelBar bar = panel_bar(layout, ratio);
    LiveBar out;
    // The panel's colour is turned into a name by comparison; anything neither red nor yellow is
    // reported as "green".
    out.colour = same_colour(bar.colour, PANEL_RED) ? "red" : same_colour(bar.colour, PANEL_YELLOW) ? "yellow" : "green";
    // Above 0.99 the bar counts as full. The negated test in the next branch also catches NaN,
    // which fails every comparison, so it gives 0. Otherwise the ratio is rounded to a tenth of a
    // percent: 0.4567 becomes 456.7, then 457, then 45.7.
    if (ratio > 0.99) out.percent = 100;
    else if (!(ratio > 0)) out.percent = 0;
    else out.percent = std::round(ratio * 1000) / 10;
    return out;
}

std::string live_status_json(const LiveSnapshot& s) {
    std::string out;
    if (s.seen) {
        // Only the three normalized fields are filled in; the rest of the record stays zeroed.
        DiaryRecord record{};
        record.have_normalized = s.have_normalized;
        record.normalized_value = s.normalized_value;
        record.normalized_unit = s.normalized_unit;
        // The closing brace is stripped below so that key() can go on adding fields to the same
        // object. The loop removes all trailing braces, so the line's last field must not itself
        // be an object.
        out = watch_json_line(s.sample, &record);
        // Without its "}\n": the live fields follow.
        while (!out.empty() && (out.back() == '\n' || out.back() == '}')) out.pop_back();
    } else {
        out = "{";
        no_sample_fields(out);
    }
    key(out, "connected");
    out += s.connected ? "true" : "false";
    iso_field(out, "since", s.since);
    key(out, "panel");
    // Depends on seen, not connected: after a loss the panel still carries the last sample's
    // texts, beside "connected" false.
    out += s.seen ? panel_json(s) : "null";
    // Sent with every status, also while connected, and in English whatever the panel's language.
    text_field(out, "no_device", "No connected device");
    key(out, "errors");
    out += errors_json(s.metrics);
    out += '}';
    return out;
}

// The blank line ends the event. The JSON must stay on one line, since a raw line break inside it
// would cut the data field short.
std::string live_event_text(const LiveSnapshot& s) { return "data: " + live_status_json(s) + "\n\n"; }

std::string live_shown_text(const LiveSnapshot& s) {
    std::string out = s.connected ? "1 " : "0 ";
    char since[LIVE_ISO_SIZE];
    live_iso_text(s.since, since);
    out += since;
    // Holds each failure's count and last time, so a repeated failure changes the text even when
    // the panel does not.
    out += errors_json(s.metrics);
    // Without a sample there is no panel to compare; the connection, its time and the errors are
    // the whole text.
    if (!s.seen) return out;
    out += s.sample.values.over_threshold ? " over " : " under ";
    out += panel_json(s);
    out += s.sample.description;
    return out;
}

void live_history_entry(std::string* out, const HistoryPoint& p) {
    std::string& o = *out;
    // Adds no comma before the entry: separating entries is left to the caller.
    o += '{';
    iso_field(o, "time", p.time);
    key(o, "connected");
    // A gap carries only its time and "connected" false, so readers must not expect the other
    // fields in every entry.
    if (!(p.flags & HISTORY_CONNECTED)) {
        o += "false}";
        return;
    }
    o += "true";
    text_field(o, "mode", diary_mode_name(p.mode));
    key(o, "value");
    if (p.flags & HISTORY_HAVE_VALUE) watch_json_number(o, p.value);
    else o += "null";
    // The unit is a pointer with a length, so it is not read up to a terminator; a null pointer
    // gives an empty text.
    text_field(o, "unit", p.unit ? std::string(p.unit, p.unit_size) : std::string());
    key(o, "over_threshold");
    o += (p.flags & HISTORY_OVER) ? "true" : "false";
    o += '}';
}

HistoryPoint live_history_point(const LiveSnapshot& s, uint32_t steady_s) {
    HistoryPoint p{};
    p.steady_s = steady_s;
    p.mode = -1;
    p.unit = "";
    if (!s.connected) {
        // A gap is placed at the time of the loss, not at that of the last sample. Its flags stay
        // 0, which is what marks it as a gap.
        p.time = s.since;
        return p;
    }
    p.time = live_civil_seconds(s.sample.values.time);
    p.flags = HISTORY_CONNECTED;
    if (s.sample.values.over_threshold) p.flags |= HISTORY_OVER;
    int mode = s.sample.values.mode;
    // The range check comes before the narrowing to int8_t, so an unknown mode stays -1 instead of
    // wrapping into a valid one.
    if (mode >= MODE_SCAN && mode <= MODE_BETA) p.mode = static_cast<int8_t>(mode);
    // JSON has no NaN or infinity, so such a value is left out: without the flag,
    // live_history_entry writes null.
    if (s.have_normalized && std::isfinite(s.normalized_value)) {
        p.flags |= HISTORY_HAVE_VALUE;
        p.value = s.normalized_value;
        // Only the pointer is kept, and the point may outlive the snapshot. normalized_unit must
        // therefore refer to static text, never to a temporary string.
        p.unit = s.normalized_unit.data();
        // Capped to fit uint8_t: a length of 300 is stored as 255, where a bare cast would give
        // 44.
        p.unit_size = static_cast<uint8_t>(s.normalized_unit.size() < 255 ? s.normalized_unit.size() : 255);
    }
    return p;
}
