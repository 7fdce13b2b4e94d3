# watch's live page and its HTTP server: the pure parts natively (and under
# the sanitizers), the server's limits and the page in a real browser
# against watch on the virtual instrument (label fuse), and the Chromium
# driver puppeteer-core, fetched from the npm registry by the first test
# that needs it.
include(GoogleTest)
add_executable(test_live ${PROJECT_SOURCE_DIR}/tests/unit/test_live.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/watch_output.cpp ${PROJECT_SOURCE_DIR}/src/cli/console_hooks.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/metrics_page.cpp)
target_link_libraries(test_live PRIVATE dosilink_live dosilink_core dosilink_platform GTest::gtest_main)
gtest_discover_tests(test_live TEST_PREFIX "live." DISCOVERY_MODE PRE_TEST)
