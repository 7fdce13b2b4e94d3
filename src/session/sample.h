// One refresh's sample: everything the front ends' outputs tell of one
// status block, made once by the refresh and handed to the front end with
// session_refreshed. watch's line, its CSV row, /metrics and the live
// service's documents are all written from it. Made on the session's thread
// (no poll runs then); a copy may go to any thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "diary/diary_format.h"
#include "diary/diary_reader.h"
#include "present/device_title.h"
#include "present/panel_text.h"

// Mode indexes of RefreshSample::readings.
enum { SAMPLE_SCAN = 0, SAMPLE_GAMMA = 1, SAMPLE_DOSE = 2, SAMPLE_ALPHA = 3, SAMPLE_BETA = 4 };

struct RefreshSample {
    RecordValues values;          // what a diary row of this moment holds (time included)
    bool have_reading;            // the panel has evaluated the current mode
    int mode_name;                // TextId of the panel's mode name
    char value_text[32];          // the panel's value, as drawn (cut at 31 characters)
    double reading_value;         // what the panel evaluated, in the mode's base unit
    char unit_text[32];           // Windows-1251, as drawn
    int unit_squared;             // the unit's "2" is raised on the panel
    std::string unit;             // unit_text in UTF-8, its raised "2" as "²"
    double ratio;                 // the panel's threshold bar, 0 to 1
    bool have_threshold;
    double threshold;             // current mode's, in its unit
    double readings[5];           // count rate, dose rate, dose, alpha, beta flux
    int32_t serial_number;
    char description[DEVICE_TITLE_SIZE];  // the diary's description row, Windows-1251
    std::string instrument;       // description in UTF-8
    // The row the diary would write now (numbered 1), read back: its fields
    // and the normalized value at the row's own figure (the CSV's). The
    // views point into record_texts or are static; a copy shares them.
    bool have_record;             // false: the diary reader takes no such row (an unknown mode)
    DiaryRecord record;
    std::shared_ptr<const std::string> record_texts;
    // The normalized value as the panel shows it (a flux with the panel's
    // two decimals, where the diary's row keeps whole particles): the live
    // page's status, events and history. Not had without a record.
    bool have_normalized;
    double normalized_value;
    std::string_view normalized_unit;  // the diary reader's static UTF-8; empty without a record
};

// The sample of the block the refresh has just taken: device_status as
// corrected, the diary's values of now, the present reading; panel is the
// panel's last evaluation (have_panel: there was one in this connection).
void sample_take(bool have_panel, const PanelReading& panel, RefreshSample* s);

// The panel's value as a number: value_text read back, or, when the text
// may have been cut, the reading in the panel's unit. Pure.
double sample_shown_value(const RefreshSample& s);
// The record and the normalized values of s from its values, description
// and panel fields. Pure.
void sample_fill_record(RefreshSample* s);
