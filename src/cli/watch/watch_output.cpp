// watch's outputs from the refresh's sample: the text and JSON lines, the
// CSV record (the sample's row as the diary reader takes it, so `watch
// --csv` and `diary csv` agree to the byte) and the metrics. Pure.
#include "cli/watch/watch_output.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diary/diary_csv.h"
#include "link/device_status.h"
#include "live/live_json.h"
#include "present/cp1251_utf8.h"
#include "present/panel_text.h"
#include "present/text_table.h"

std::string watch_time_text(const plat::LocalTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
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

static std::string text_line_body(const RefreshSample& s) {
    std::string line = watch_time_text(s.values.time);
    if (!s.have_reading) return line + "  (no reading in this mode)";
    line += "  ";
    cp1251_append_utf8(&line, lookup_text_in(static_cast<TextId>(s.mode_name), s.values.language));
    line += "  ";
    line += panel_trimmed(s.value_text);
    if (!s.unit.empty()) line += " " + s.unit;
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

std::string watch_text_line(const RefreshSample& s) { return escaped_controls(text_line_body(s)) + "\n"; }

std::string watch_json_line(const RefreshSample& s) {
    std::string out = "{";
    live_json_sample_fields(out, &s, false);
    out += "}\n";
    return out;
}

std::string watch_csv_line(const RefreshSample& s, int number) {
    std::string text = std::to_string(number);
    DiaryRecord r = s.record;
    r.number = text;
    return cli_csv_line(r);
}

MetricsSnapshot watch_metrics_of(const RefreshSample& s, bool connected, uint64_t polls,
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
