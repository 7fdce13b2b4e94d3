// The JSON writer and the sample's key list. Pure.
#include "live/live_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "diary/diary_reader.h"
#include "link/device_status.h"
#include "present/panel_text.h"

// Builds JSON by appending to a string the caller owns: numbers, escaped strings and keys are the
// building blocks, and live_json_sample_fields chains them into one sample's fields. The output is
// the only state, and its last character decides whether a key needs a comma. The caller therefore
// writes the opening brace before the first key and the closing one after the last value.
void live_json_number(std::string& out, double v) {
    // to_chars would write "nan" or "inf" here, which a JSON parser refuses.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room and its error code is not looked at. It writes no NUL, hence the append up to r.ptr.
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

// The escape JSON names for c, or null.
static const char* named_escape(unsigned char c) {
    if (c == '"') return "\\\"";
    if (c == '\\') return "\\\\";
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    return c == '\t' ? "\\t" : nullptr;
}

void live_json_string(std::string& out, std::string_view s) {
    out += '"';
    // Read as unsigned, UTF-8 bytes from 0x80 up are not taken for control characters; they pass
    // through unchanged, so s must already be UTF-8.
    for (unsigned char c : s) {
        if (const char* named = named_escape(c)) {
            out += named;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void live_json_key(std::string& out, const char* name) {
    // After "{" no comma is added; after {"a":1 the next key gets one. A string value that ends in
    // a brace does not confuse the test, since its closing quote comes last.
    if (out.size() > 1 && out.back() != '{') out += ',';
    live_json_string(out, name);
    out += ':';
}

// A number when had, else null.
static void number_or_null(std::string& out, const char* name, bool have, double v) {
    live_json_key(out, name);
    if (have) live_json_number(out, v);
    else out += "null";
}

static void text_field(std::string& out, const char* name, std::string_view value) {
    live_json_key(out, name);
    live_json_string(out, value);
}

void live_json_sample_fields(std::string& out, const RefreshSample* s, bool panel_figure) {
    const bool seen = s != nullptr;
    const RecordValues* v = seen ? &s->values : nullptr;
    live_json_key(out, "time");
    if (seen) {
        const plat::LocalTime& t = v->time;
        char time[40];
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        live_json_string(out, time);
    } else {
        out += "null";
    }
    live_json_key(out, "mode");
    if (seen) live_json_string(out, diary_mode_name(v->mode));
    else out += "null";
    const bool reading = seen && s->have_reading;
    // The value is computed before number_or_null looks at its flag, so the conditional here and
    // in the calls below keeps a null s from being dereferenced.
    number_or_null(out, "value", reading, reading ? sample_shown_value(*s) : 0);
    text_field(out, "unit", reading ? std::string_view(s->unit) : std::string_view());
    // stat_error and dose_time exclude each other: in MODE_DOSE the first is null and the second a
    // number, in other modes the reverse, provided there is a reading.
    number_or_null(out, "stat_error", reading && v->mode != MODE_DOSE, seen ? v->stat_error : 0);
    number_or_null(out, "dose_time", seen && v->mode == MODE_DOSE, seen ? v->dose_time : 0);
    live_json_key(out, "over_threshold");
    // Without a sample this is false, not null, so a reader must look at time or mode to tell the
    // two cases apart.
    out += seen && v->over_threshold ? "true" : "false";
    number_or_null(out, "threshold", seen && s->have_threshold, seen ? s->threshold : 0);
    bool have_normalized = false;
    double normalized = 0;
    std::string_view unit;
    if (seen && panel_figure) {
        have_normalized = s->have_normalized;
        normalized = s->normalized_value;
        unit = s->normalized_unit;
    } else if (seen) {
        have_normalized = s->record.have_normalized;
        normalized = s->record.normalized_value;
        unit = s->record.normalized_unit;
    }
    number_or_null(out, "normalized_value", have_normalized, normalized);
    text_field(out, "normalized_unit", unit);
    number_or_null(out, "serial_number", seen, seen ? s->serial_number : 0);
    number_or_null(out, "device_type", seen, seen ? v->device_type : 0);
    text_field(out, "instrument", seen ? std::string_view(s->instrument) : std::string_view());
}
