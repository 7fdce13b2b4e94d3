# The report's figures natively; the page itself in Chromium at a phone's
# and a desktop's width (the driver from the live page's fixture).
include(GoogleTest)

add_executable(test_cli_report ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_report.cpp)
target_link_libraries(test_cli_report PRIVATE dosilink_chart GTest::gtest_main)
gtest_discover_tests(test_cli_report TEST_PREFIX "cli_report." DISCOVERY_MODE PRE_TEST)

# The page at 360 px and 1280 px in Chromium: no sideways scroll, charts as
# wide as the page, the figures there.
add_test(NAME cli_report_browser COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/report_browser.sh
  $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:cli_diary_gen> ${CMAKE_BINARY_DIR}/node/node_modules
  ${CMAKE_CURRENT_BINARY_DIR}/cli-report-browser)
set_tests_properties(cli_report_browser PROPERTIES LABELS "browser;chromium" FIXTURES_REQUIRED live_browser
  SKIP_RETURN_CODE 77 TIMEOUT 300)

# The figures on the page from small diaries in the writer's format:
# share over threshold, time of maximum, --from/--to, the per-day split,
# the dose over a clearing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME cli_report_figures COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/report_figures.py
  $<TARGET_FILE:dosilink-cli> ${CMAKE_CURRENT_BINARY_DIR}/cli-report-figures)
# threads: the figures and the series are gathered on threads beside the reading.
set_tests_properties(cli_report_figures PROPERTIES LABELS threads)
