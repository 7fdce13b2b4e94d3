// What watch prints and serves from one refreshed status: the sample taken
// right after a refresh, the text line, the JSON line, the CSV record and the
// metrics snapshot. The sample is taken on the main thread inside the
// refresh (no poll runs then); the rest is pure.
#pragma once
#include <cstdint>
#include <string>

#include "cli/watch/metrics.h"
#include "diary/diary_format.h"
#include "diary/diary_reader.h"
#include "platform/local_time.h"
#include "present/device_title.h"

struct WatchSample {
    RecordValues values;          // what a diary row of this moment holds (time included)
    bool have_reading;            // the panel has evaluated the current mode
    int mode_name;                // TextId of the panel's mode name
    char value_text[32];          // the panel's value, as drawn (cut at 31 characters)
    double reading_value;         // what the panel evaluated, in the mode's base unit
    char unit_text[32];           // Windows-1251, as drawn
    int unit_squared;             // the unit's "2" is raised on the panel
    double ratio;                 // the panel's threshold bar, 0 to 1
    bool have_threshold;
    double threshold;             // current mode's, in its unit
    double readings[5];           // count rate, dose rate, dose, alpha, beta flux
    int32_t serial_number;
    char description[DEVICE_TITLE_SIZE];  // the diary's description row, Windows-1251
};

// After refresh_screen, while the poller is idle.
void watch_take_sample(WatchSample* s);

// "2026-12-22 09:41:03"
std::string watch_time_text(const plat::LocalTime& t);
// One line for people, ending in "\n": time, mode, value and unit as the
// panel shows them, the statistical error (Dose: the measuring time), and
// "OVER" when the reading is over its threshold. Control characters come out
// as \xHH.
std::string watch_text_line(const WatchSample& s);
// The sample as the diary would write it, read back by the diary reader:
// the record `diary csv` would list (number, normalized value, instrument),
// kept in out. 0 ok; 1 the reader did not take it as a record (an unknown mode).
int watch_record_of(const WatchSample& s, int number, DiaryKeptRecord* out);
// The panel's value as a number: value_text read back, or, when the text
// may have been cut, the reading in the panel's unit.
double watch_shown_value(const WatchSample& s);
// One JSON object and "\n" (numbers in their shortest round-trip form,
// control characters as \u00XX). record may be null (no normalized value then).
std::string watch_json_line(const WatchSample& s, const DiaryRecord* record);
// The JSON line's own writers of a number (null for what JSON cannot hold)
// and of a string, appended to out.
void watch_json_number(std::string& out, double v);
void watch_json_string(std::string& out, const std::string& s);
// The metrics of the last sample; connected false leaves the readings out.
MetricsSnapshot watch_metrics_of(const WatchSample& s, bool connected, uint64_t polls,
                                 uint64_t lost_connections, uint64_t diary_records);
