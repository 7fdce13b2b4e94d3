# The diary reader and the CSV lines of dosilink-cli, natively.
include(GoogleTest)
add_executable(test_diary_reader ${PROJECT_SOURCE_DIR}/tests/unit/test_diary_reader.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/diary_csv.cpp)
target_link_libraries(test_diary_reader PRIVATE dosilink_core GTest::gtest_main)
gtest_discover_tests(test_diary_reader TEST_PREFIX "diary_reader." DISCOVERY_MODE PRE_TEST)
