# The diary reader and the CSV lines of dosilink-cli, natively.
include(GoogleTest)
add_executable(test_diary_reader ${PROJECT_SOURCE_DIR}/tests/unit/test_diary_reader.cpp)
target_link_libraries(test_diary_reader PRIVATE dosilink_cli_common dosilink_diary GTest::gtest_main)
dosilink_events(test_diary_reader dosilink_events_noop)
gtest_discover_tests(test_diary_reader TEST_PREFIX "diary_reader." DISCOVERY_MODE PRE_TEST)

# The committed fixtures of tests/cli/diary are what the program's own row
# writer makes: regenerated here and compared.
add_executable(diary_fixtures ${PROJECT_SOURCE_DIR}/tests/cli/diary_fixtures.cpp)
target_link_libraries(diary_fixtures PRIVATE dosilink_diary)
dosilink_events(diary_fixtures dosilink_events_noop)
add_test(NAME cli_diary_fixtures_current
  COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$0\" \"$1\" && for f in \"$1\"/*; do cmp \"$f\" \"$2/$(basename \"$f\")\" || exit 1; done"
          $<TARGET_FILE:diary_fixtures> ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-fixtures ${PROJECT_SOURCE_DIR}/tests/cli/diary)
# csv, check and repair of the native dosilink-cli on the fixtures and on bad input.
add_test(NAME cli_diary
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_cli.sh native $<TARGET_FILE:dosilink-cli>
          ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-run)
set_tests_properties(cli_diary PROPERTIES TIMEOUT 300)
