// The diary chart as an SVG document: axes, ticks, the line of one mode's
// values with gaps left open, red markers for records over threshold, the
// instrument as the title. Its size is bounded whatever the series holds.
// Pure; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/diary/chart_series.h"

enum ChartScale { CHART_SCALE_AUTO, CHART_SCALE_LOG, CHART_SCALE_LINEAR };

struct ChartOptions {
    int mode;            // 0..4, names the axis
    int language;        // texts: 0 Russian, 1 English
    ChartScale scale;
    bool have_from, have_to;  // time axis ends asked for (else the records' own)
    int64_t from, to;
    std::string title;   // UTF-8, as read from the diary
    int width, height;   // pixels
    uint64_t left_out;   // rows of the diary that could not be read; the chart says how many
};
void chart_options_default(ChartOptions* o);

// The whole <svg> element (no XML declaration, so it can stand inline in HTML).
std::string chart_svg(const ChartSeries& s, const ChartOptions& o);

// Text for XML and HTML character data and attribute values: & < > " '
// escaped, control characters XML cannot carry and broken UTF-8 replaced.
std::string chart_xml_escape(std::string_view utf8);
// At most max_chars characters of a UTF-8 text, "…" at the end when cut.
std::string chart_shorten(std::string_view utf8, size_t max_chars);

// Colours, also what the pixel checks look for.
constexpr const char* CHART_LINE_COLOUR = "#1f5fbf";
constexpr const char* CHART_RED_COLOUR = "#e00000";
