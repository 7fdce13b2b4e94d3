// The instruments of a chart's title. Pure.
#include "chart/chart_titles.h"

// Gathers the first few distinct instrument names and joins them into one title; a name equal to
// the last one seen returns at once, which spares the scan over the kept names.
void chart_titles_see(ChartTitles* t, std::string_view name) {
    if (name.empty() || (t->have_last && t->last == name)) return;
    t->last = name.substr(0, 4096);
    t->have_last = true;
    for (const std::string& n : t->names)
        if (n == t->last) return;
    if (t->names.size() < CHART_TITLE_NAMES) t->names.push_back(t->last);
    else ++t->more;
}

std::string chart_titles_text(const ChartTitles& t) {
    std::string s;
    for (const std::string& n : t.names) {
        if (!s.empty()) s += " / ";
        s += n;
    }
    if (t.more > 0) s += " (+" + std::to_string(t.more) + ")";
    return s;
}
