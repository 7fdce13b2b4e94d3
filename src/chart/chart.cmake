# dosilink_chart: the diary's chart and report as pure parts: the axes, the
# series, the report's figures, the SVG and the texts of both. Wholly
# portable; it includes nothing outside itself.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_chart STATIC
  ${dir}/chart_axis.cpp
  ${dir}/chart_series.cpp
  ${dir}/chart_svg.cpp
  ${dir}/chart_titles.cpp
  ${dir}/civil_time.cpp
  ${dir}/diary_stats.cpp
  ${dir}/report_texts.cpp)
