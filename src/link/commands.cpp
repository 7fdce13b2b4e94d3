// The command catalogue: builds each command text and hands it to
// send_command. The session's thread only. Fields of device_status are read
// or written here under status_lock, which is never held across a send, so
// it is never nested with the exchange lock that send_command takes.
//
// Reals are formatted with to_chars, which writes printf's fixed notation
// as the "C" locale would: the instrument wants a point, whatever the PC's
// locale says.
#include "link/commands.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "link/device_status.h"
#include "link/drive_link.h"
#include "link/status_parser.h"
#include "platform/local_time.h"

namespace {

// Longest text we build: "P" and a count rate near DBL_MAX with five
// decimals is about 320 characters.
constexpr int TEXT_SIZE = 512;

// letter + value in fixed notation with `decimals` digits; 1 if it does not fit.
int format_fixed(char letter, double value, int decimals, char* out, int out_size) {
    if (out_size < 2) return 1;
    out[0] = letter;
    std::to_chars_result r = std::to_chars(out + 1, out + out_size - 1, value,
                                           std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out[0] = '\0';
        return 1;
    }
    *r.ptr = '\0';
    return 0;
}

struct ThresholdRange { char letter; float low, high; };
constexpr ThresholdRange threshold_ranges[5] = {
    {'T', 0.0f, 999999.0f},  // Scan
    {'C', 0.0f, 1000.0f},    // Gamma
    {'D', 0.0f, 999999.0f},  // Dose
    {'A', 0.0f, 29999.0f},   // Alpha
    {'B', 0.0f, 50000.0f},   // Beta
};

// Nearest float, with values past float's range going to infinity as the
// hardware conversion would (a plain cast of such a double is undefined).
float narrow_to_float(double v) {
    constexpr double round_up_limit = double(FLT_MAX) + 0x1p103;  // FLT_MAX + half its ulp
    if (v >= round_up_limit) return HUGE_VALF;
    if (v <= -round_up_limit) return -HUGE_VALF;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return float(v);
}

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

int format_threshold_command(int mode, const char* typed_text, ThresholdCommand* out) {
    float value = narrow_to_float(classic_atof(typed_text));
    out->text[0] = '\0';
    if (mode < 0 || mode > 4) {
        out->value = value;
        return 1;
    }
    const ThresholdRange& range = threshold_ranges[mode];
    if (value <= range.low) value = range.low;  // also turns a typed -0 into the bound
    if (value > range.high) value = range.high;
    out->value = value;
    return format_fixed(range.letter, value, 2, out->text, sizeof out->text);
}

int format_background_command(bool on, double count_rate, char* out, int out_size) {
    if (!on) {
        if (out_size < 3) return 1;
        std::memcpy(out, "P0", 3);
        return 0;
    }
    return format_fixed('P', count_rate, 5, out, out_size);
}

int cmd_status() { return send_command("2"); }
int cmd_clear_dose() { return send_command("d"); }
int cmd_clear_device_diary() { return send_command("e"); }
int cmd_write_device_diary() { return send_command("V"); }

// Any code but Russian's is taken as English, as the texts do.
int cmd_set_language(int language) { return send_command(language == LANGUAGE_RUSSIAN ? "Q0" : "Q1"); }

int cmd_set_mode(int mode) {
    char text[16];
    std::snprintf(text, sizeof text, "S%d", mode);
    return send_command(text);
}

int cmd_set_device_diary_period(int period) {
    char text[16];
    std::snprintf(text, sizeof text, "R%d", period);
    return send_command(text);
}

int cmd_set_threshold(const char* command_text) { return send_command(command_text); }

int cmd_set_background(bool on) {
    double count_rate;
    {
        std::lock_guard<std::mutex> hold(status_lock);
        count_rate = device_status.count_rate;
    }
    char text[TEXT_SIZE];
    if (format_background_command(on, count_rate, text, sizeof text)) return 1;
    return send_command(text);
}

// The date and time texts carry a carriage return of their own; the command
// block adds the second one.
int cmd_set_date(int year, int month, int day) {
    char text[48];
    std::snprintf(text, sizeof text, "u%02d,%02d,%02d\r", year, month, day);
    return send_command(text);
}

int cmd_set_time(int hour, int minute, int second) {
    char text[48];
    std::snprintf(text, sizeof text, "t%02d,%02d,%02d\r", hour, minute, second);
    return send_command(text);
}

namespace {

struct ClockValues { int year, month, day, hour, minute, second; };

// status_lock held. The fields are the edits' working storage: clamp them in
// place and take the values to send in the same hold as whatever wrote them,
// or a parse in between would have its clock sent instead.
ClockValues clamp_clock_fields(DeviceStatus& d) {
    d.date_year = clamp(d.date_year, 0, 99);
    d.date_month = clamp(d.date_month, 1, 12);
    d.date_day = clamp(d.date_day, 1, 31);
    d.clock_hour = clamp(d.clock_hour, 0, 23);
    d.clock_minute = clamp(d.clock_minute, 0, 59);
    // the seconds are sent as they are
    return {d.date_year, d.date_month, d.date_day, d.clock_hour, d.clock_minute, d.clock_second};
}

int send_clock(const ClockValues& v) {
    if (cmd_set_date(v.year, v.month, v.day)) return 1;
    return cmd_set_time(v.hour, v.minute, v.second);
}

}  // namespace

int set_device_clock() {
    ClockValues v;
    {
        std::lock_guard<std::mutex> hold(status_lock);
        v = clamp_clock_fields(device_status);
    }
    return send_clock(v);
}

int sync_device_clock() {
    plat::LocalTime now;
    plat::local_time(&now);
    ClockValues v;
    {
        std::lock_guard<std::mutex> hold(status_lock);
        DeviceStatus& d = device_status;
        d.clock_hour = now.hour;
        d.clock_minute = now.minute;
        d.clock_second = now.second;
        d.date_year = now.year - 2000;  // the clamp keeps it to 00..99
        d.date_month = now.month;
        d.date_day = now.day;
        v = clamp_clock_fields(d);
    }
    return send_clock(v);
}

int edit_device_clock(ClockField field, int value) {
    ClockValues v;
    {
        std::lock_guard<std::mutex> hold(status_lock);
        DeviceStatus& d = device_status;
        switch (field) {
        case CLOCK_FIELD_HOUR: d.clock_hour = value; d.clock_second = 0; break;
        case CLOCK_FIELD_MINUTE: d.clock_minute = value; d.clock_second = 0; break;
        case CLOCK_FIELD_DAY: d.date_day = value; break;
        case CLOCK_FIELD_MONTH: d.date_month = value; break;
        case CLOCK_FIELD_YEAR: d.date_year = value; break;
        }
        v = clamp_clock_fields(d);
    }
    return send_clock(v);
}

int exit_commands() {
    // Each only after the one before was delivered.
    if (send_command("Z")) return 1;
    if (send_command("l0")) return 1;
    return send_command("a");
}
