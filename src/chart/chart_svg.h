// The diary chart as an SVG document: axes, ticks, one mode's values as a
// light band from each pixel column's minimum to its maximum with the line of
// the columns' medians over it, gaps left open, red markers for records over
// threshold on top, the instrument (or the asked title) as the title, and a
// note of the rows left out. Its size is bounded whatever the series holds.
// Pure; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart_series.h"

enum ChartScale { CHART_SCALE_AUTO, CHART_SCALE_LOG, CHART_SCALE_LINEAR };

struct ChartOptions {
    int mode;            // 0..4, names the axis
    int language;        // texts: 0 Russian, 1 English
    ChartScale scale;
    bool have_from, have_to;  // time axis ends asked for (else the records' own)
    int64_t from, to;
    std::string title;   // UTF-8, as read from the diary
    int width, height;   // pixels, held to the bounds below
    uint64_t left_out;   // rows of the diary that could not be read; the chart says how many
};
void chart_options_default(ChartOptions* o);
constexpr int CHART_MIN_WIDTH = 320, CHART_MAX_WIDTH = 10000;
constexpr int CHART_MIN_HEIGHT = 200, CHART_MAX_HEIGHT = 5000;

// The whole <svg> element (no XML declaration, so it can stand inline in HTML).
std::string chart_svg(const ChartSeries& s, const ChartOptions& o);

// Text for XML and HTML character data and attribute values: & < > " '
// escaped, control characters XML cannot carry and broken UTF-8 replaced.
std::string chart_xml_escape(std::string_view utf8);
// At most max_chars characters of a UTF-8 text, "…" at the end when cut.
std::string chart_shorten(std::string_view utf8, size_t max_chars);

// "3 rows could not be read and are left out", in the chart's language.
std::string chart_left_out_text(uint64_t rows, int language);

// Colours, also what the pixel checks look for.
constexpr const char* CHART_LINE_COLOUR = "#1f5fbf";
constexpr const char* CHART_BAND_COLOUR = "#bcd0f0";
constexpr const char* CHART_RED_COLOUR = "#e00000";
constexpr const char* CHART_LEFT_OUT_COLOUR = "#a04000";
