# dosilink-cli's command-line conventions: near names, counts and numeric
# checks natively; from the outside, --version, the usage messages (a
# table), --help-all and the progress bar under a pseudo-terminal; and the
# one verdict of every diary subcommand on every damaged fixture.
include(GoogleTest)
add_executable(test_cli_usage ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_usage.cpp)
target_link_libraries(test_cli_usage PRIVATE dosilink_cli_usage GTest::gtest_main)
gtest_discover_tests(test_cli_usage TEST_PREFIX "cli_usage." DISCOVERY_MODE PRE_TEST)

add_test(NAME cli_usage_commands
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/cli_usage.sh $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:cli_diary_gen>
          ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/cli-usage)
set_tests_properties(cli_usage_commands PROPERTIES TIMEOUT 300)
add_test(NAME cli_diary_verdict
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_verdict.sh native $<TARGET_FILE:dosilink-cli>
          ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-verdict)
# threads: csv onto a pipe searches the table on a thread beside the conversion;
# csv -o converts and writes on threads, report gathers on two.
set_tests_properties(cli_diary_verdict PROPERTIES TIMEOUT 300 LABELS threads)
