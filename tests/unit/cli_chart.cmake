# The chart's and the report's pure parts (axes, decimation, gaps, SVG,
# figures), natively.
include(GoogleTest)

add_executable(test_cli_chart ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_chart.cpp)
target_link_libraries(test_cli_chart PRIVATE dosilink_chart GTest::gtest_main)
gtest_discover_tests(test_cli_chart TEST_PREFIX "cli_chart." DISCOVERY_MODE PRE_TEST)

# A diary of any size from the program's own row writer (also the benchmark's).
add_executable(cli_diary_gen ${PROJECT_SOURCE_DIR}/bench/cli_diary_gen.cpp)
target_link_libraries(cli_diary_gen PRIVATE dosilink_chart dosilink_diary)
dosilink_events(cli_diary_gen dosilink_events_noop)

# plot and report from the outside: exit codes, messages, escaping, the
# progress bar on a terminal only.
add_test(NAME cli_chart_commands COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/chart_cli.sh
  $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:cli_diary_gen> ${CMAKE_CURRENT_BINARY_DIR}/cli-chart-commands)
set_tests_properties(cli_chart_commands PROPERTIES TIMEOUT 300)
# The chart and the report in headless Chromium, checked by their pixels.
add_test(NAME cli_chart_chromium COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/chart_chromium.sh
  $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:cli_diary_gen> ${CMAKE_CURRENT_BINARY_DIR}/cli-chart-chromium)
set_tests_properties(cli_chart_chromium PROPERTIES LABELS "browser;chromium" SKIP_RETURN_CODE 77 TIMEOUT 300)
# The chart of a 1,000,000-row diary in headless Chromium, at three sizes: the
# median line inside the light band of the extremes, told apart from it, at
# the typical level.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME cli_chart_median_chromium COMMAND ${Python3_EXECUTABLE}
    ${PROJECT_SOURCE_DIR}/tests/cli/chart_median_chromium.py
    $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:cli_diary_gen> ${CMAKE_CURRENT_BINARY_DIR}/cli-chart-median)
  set_tests_properties(cli_chart_median_chromium PROPERTIES LABELS "browser;chromium" SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
