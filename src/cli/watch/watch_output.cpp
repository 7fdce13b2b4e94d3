// watch's outputs from one refreshed status: the sample, the text and JSON
// lines, the CSV record (through the diary's own row writer and reader, so
// `watch --csv` and `diary csv` agree to the byte) and the metrics.
// watch_take_sample runs on the main thread between poll cycles; the rest is pure.
#include "cli/watch/watch_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cli/watch/watch_state.h"
#include "diary/diary.h"
#include "diary/diary_format.h"
#include "link/device_status.h"
#include "present/panel_text.h"
#include "present/reading.h"
#include "present/text_table.h"
#include "session/refresh.h"

void watch_take_sample(WatchSample* s) {
    const DeviceStatus& d = device_status;
    s->values = diary_current_values();
    // A mode the panel does not know keeps the panel's last picture; that
    // is no reading of now.
    s->have_reading = watch_state.have_panel && d.mode >= MODE_SCAN && d.mode <= MODE_BETA;
    s->mode_name = watch_state.panel.mode_name;
    std::snprintf(s->value_text, sizeof s->value_text, "%s", reading.value_text);
    s->reading_value = watch_state.panel.value;
    std::snprintf(s->unit_text, sizeof s->unit_text, "%s", reading.unit_text);
    s->unit_squared = reading.unit_squared;
    s->ratio = reading.ratio;
    s->have_threshold = threshold_of_mode(d, d.mode, &s->threshold) == 0;
    s->readings[METRICS_SCAN] = d.count_rate;
    s->readings[METRICS_GAMMA] = d.dose_rate;
    s->readings[METRICS_DOSE] = d.dose;
    s->readings[METRICS_ALPHA] = d.alpha_flux;
    s->readings[METRICS_BETA] = d.beta_flux;
    s->serial_number = d.serial_number;
    format_device_title(d, d.language, s->description, sizeof s->description);
}

std::string watch_time_text(const plat::LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

// The panel's unit in UTF-8, its raised "2" as "²".
static std::string unit_utf8(const WatchSample& s) {
    std::string unit = diary_text_to_utf8(s.unit_text);
    if (s.unit_squared) unit += "\xC2\xB2";
    return unit;
}

// Control characters (C0 and DEL) as \xHH, so that no text can move the
// cursor, clear the screen or retitle the terminal the line is shown in.
// (Windows-1251 texts carried over to UTF-8 hold no C1 controls.)
static std::string escaped_controls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out;
}

static std::string text_line_body(const WatchSample& s) {
    std::string line = watch_time_text(s.values.time);
    if (!s.have_reading) return line + "  (no reading in this mode)";
    line += "  ";
    line += diary_text_to_utf8(lookup_text_in(static_cast<TextId>(s.mode_name), s.values.language));
    line += "  ";
    line += panel_trimmed(s.value_text);
    std::string unit = unit_utf8(s);
    if (!unit.empty()) line += " " + unit;
    char extra[64];
    if (s.values.mode == MODE_DOSE) {
        panel_clock_text(extra, sizeof extra, s.values.dose_time);
        line += "  ";
        line += extra;
    } else {
        panel_disp_text(extra, sizeof extra, "\xC2\xB1", s.values.stat_error);
        line += "  ";
        line += extra;
    }
    if (s.values.over_threshold) line += "  OVER";
    return line;
}

std::string watch_text_line(const WatchSample& s) { return escaped_controls(text_line_body(s)) + "\n"; }

double watch_shown_value(const WatchSample& s) {
    // The panel's text holds 31 characters; only a reading beyond 10^27 or
    // so fills it, and may have been cut. Such a reading has no decimals left
    // to round, so its number is the reading itself in the shown unit (a
    // Gamma or Dose reading that big is two steps of 1000 down, in Sv).
    if (std::strlen(s.value_text) + 1 < sizeof s.value_text) return std::strtod(s.value_text, nullptr);
    double v = s.reading_value;
    if (s.values.mode == MODE_GAMMA || s.values.mode == MODE_DOSE) v = v / 1000.0 / 1000.0;
    return v;
}

static void take_record(void* ctx, const DiaryRecord& r) {
    DiaryKeptRecord* out = static_cast<DiaryKeptRecord*>(ctx);
    diary_record_keep(r, out);
    out->record.offset = 0;
}

int watch_record_of(const WatchSample& s, int number, DiaryKeptRecord* out) {
    int language = s.values.language == LANGUAGE_RUSSIAN ? LANGUAGE_RUSSIAN : LANGUAGE_ENGLISH;
    std::string text = format_header_block(language);
    text += format_column_row(language);
    text += format_description_row(s.description);
    text += format_record_row(number, s.values);
    text += diary_footer();
    DiaryKeptRecord found;
    DiaryReaderHooks hooks{&found, take_record, nullptr, nullptr, nullptr};
    DiaryReader reader;
    diary_reader_init(&reader, hooks);
    diary_reader_feed(&reader, text.data(), text.size());
    diary_reader_finish(&reader);
    if (reader.record_count != 1) return 1;
    *out = std::move(found);
    return 0;
}

// A JSON number, or null for what JSON cannot hold: the shortest text that
// reads back as v, as /metrics and the CSV write it.
static void add_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

static void add_string(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

static void add_key(std::string& out, const char* key) {
    if (out.size() > 1) out += ',';
    add_string(out, key);
    out += ':';
}

void watch_json_number(std::string& out, double v) { add_number(out, v); }
void watch_json_string(std::string& out, const std::string& s) { add_string(out, s); }

std::string watch_json_line(const WatchSample& s, const DiaryRecord* record) {
    const plat::LocalTime& t = s.values.time;
    char time[40];
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string out = "{";
    add_key(out, "time");
    add_string(out, time);
    add_key(out, "mode");
    add_string(out, diary_mode_name(s.values.mode));
    add_key(out, "value");
    if (s.have_reading) add_number(out, watch_shown_value(s));
    else out += "null";
    add_key(out, "unit");
    add_string(out, s.have_reading ? unit_utf8(s) : std::string());
    add_key(out, "stat_error");
    if (s.have_reading && s.values.mode != MODE_DOSE) add_number(out, s.values.stat_error);
    else out += "null";
    add_key(out, "dose_time");
    if (s.values.mode == MODE_DOSE) add_number(out, s.values.dose_time);
    else out += "null";
    add_key(out, "over_threshold");
    out += s.values.over_threshold ? "true" : "false";
    add_key(out, "threshold");
    if (s.have_threshold) add_number(out, s.threshold);
    else out += "null";
    add_key(out, "normalized_value");
    if (record && record->have_normalized) add_number(out, record->normalized_value);
    else out += "null";
    add_key(out, "normalized_unit");
    add_string(out, record ? std::string(record->normalized_unit) : std::string());
    add_key(out, "serial_number");
    add_number(out, s.serial_number);
    add_key(out, "device_type");
    add_number(out, s.values.device_type);
    add_key(out, "instrument");
    add_string(out, diary_text_to_utf8(s.description));
    out += "}\n";
    return out;
}

MetricsSnapshot watch_metrics_of(const WatchSample& s, bool connected, uint64_t polls,
                                 uint64_t lost_connections, uint64_t diary_records) {
    MetricsSnapshot m{};
    m.connected = connected;
    m.mode = -1;
    m.polls = polls;
    m.lost_connections = lost_connections;
    m.diary_records = diary_records;
    if (polls == 0) return m;  // no instrument seen yet: no labels either
    m.serial = std::to_string(s.serial_number);
    m.device_type = std::to_string(s.values.device_type);
    if (!connected) return m;
    for (int i = 0; i < 5; ++i) {
        m.have_reading[i] = true;
        m.reading[i] = s.readings[i];
    }
    if (s.values.mode >= MODE_SCAN && s.values.mode <= MODE_BETA) m.mode = s.values.mode;
    m.have_stat_error = s.values.mode != MODE_DOSE;
    m.stat_error = s.values.stat_error;
    m.have_threshold = s.have_threshold;
    m.threshold = s.threshold;
    m.have_over_threshold = true;
    m.over_threshold = s.values.over_threshold;
    return m;
}
