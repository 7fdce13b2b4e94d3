# The chart's and the report's pure parts (axes, decimation, gaps, SVG,
# figures), natively.
include(GoogleTest)

add_executable(test_cli_chart ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_chart.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/chart_axis.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/chart_series.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/chart_svg.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/diary_stats.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/report_texts.cpp)
target_include_directories(test_cli_chart PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(test_cli_chart PRIVATE GTest::gtest_main)
gtest_discover_tests(test_cli_chart TEST_PREFIX "cli_chart." DISCOVERY_MODE PRE_TEST)
