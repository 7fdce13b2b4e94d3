// The instruments a chart's title names: distinct ones, bounded in number
// however many a diary holds. Pure; one thread per ChartTitles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The instruments seen, distinct and bounded, for a chart's title.
struct ChartTitles {
    std::vector<std::string> names;  // at most CHART_TITLE_NAMES, the first ones
    uint64_t more;                   // distinct ones beyond them
    std::string last;                // the last one seen, to skip repeats fast
    bool have_last;
};
constexpr size_t CHART_TITLE_NAMES = 3;
void chart_titles_see(ChartTitles* t, std::string_view name);
// "A", "A / B", "A / B / C (+2)"; empty when no instrument was seen.
std::string chart_titles_text(const ChartTitles& t);
