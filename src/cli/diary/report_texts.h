// The texts of the chart and of the report page in the diary's two
// languages (UTF-8: the chart and the report are UTF-8 documents).
// Pure; any thread.
#pragma once

enum ReportTextId {
    RT_REPORT_TITLE,      // the page's heading
    RT_INSTRUMENTS,       // heading of the instrument list
    RT_NO_INSTRUMENT,     // a diary without description rows
    RT_TIME_SPAN,         // "Time span"
    RT_SPAN_TO,           // between the first and the last time
    RT_RECORDS,           // heading of the per-mode table
    RT_MODE,
    RT_COUNT,
    RT_UNIT,
    RT_MINIMUM,
    RT_MAXIMUM,
    RT_MEAN,
    RT_OVER_TIME,         // time recorded over threshold
    RT_CROSSINGS,         // count of crossings into over threshold
    RT_ALL_RECORDS,       // the total line
    RT_NO_VALUE,          // records whose value is not a number
    RT_UNKNOWN_MODE,      // rows that name no known mode
    RT_CHARTS,            // heading of the charts
    RT_NO_RECORDS,        // chart of a mode without records: "No records"
    RT_NONPOSITIVE_NOTE,  // log scale: values at or below zero drawn on the bottom edge
    RT_LINEAR_NOTE,       // log asked for, but no value above zero
    RT_LOG_NOTE,          // the value axis is logarithmic
    RT_MORE_INSTRUMENTS,  // "... and %llu more"
    RT_OVER_NOTE,         // legend: red marks records over threshold
    RT_LEFT_OUT_ONE,      // "%llu row could not be read ...": Russian 1, 21, 31...
    RT_LEFT_OUT_FEW,      // Russian 2-4, 22-24...
    RT_LEFT_OUT_MANY,     // Russian 5-20, 25-30..., and English plural
    RT_BAND_NOTE,         // legend: the band and the line
    RT_COUNT_OF_TEXTS
};

// language 0 Russian, anything else English.
const char* report_text(ReportTextId id, int language);
// Mode names 0..4 ("Gamma", "Гамма"); RT_UNKNOWN_MODE's text otherwise.
const char* report_mode_name(int mode, int language);
// The normalized unit of a mode as a reader of that language writes it.
const char* report_mode_unit(int mode, int language);
