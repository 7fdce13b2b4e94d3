# The report's figures natively; the page itself in Chromium at a phone's
# and a desktop's width (the driver from the live page's fixture).
include(GoogleTest)

add_executable(test_cli_report ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_report.cpp)
target_link_libraries(test_cli_report PRIVATE dosilink_cli_diary GTest::gtest_main)
gtest_discover_tests(test_cli_report TEST_PREFIX "cli_report." DISCOVERY_MODE PRE_TEST)
