# The diary reader and the CSV lines of dosilink-cli, natively.
include(GoogleTest)
add_executable(test_diary_reader ${PROJECT_SOURCE_DIR}/tests/unit/test_diary_reader.cpp)
target_link_libraries(test_diary_reader PRIVATE dosilink_diary GTest::gtest_main)
dosilink_events(test_diary_reader dosilink_events_noop)
gtest_discover_tests(test_diary_reader TEST_PREFIX "diary_reader." DISCOVERY_MODE PRE_TEST)

# The spreadsheet form of the CSV lines, natively.
add_executable(test_cli_csv_excel ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_csv_excel.cpp)
target_link_libraries(test_cli_csv_excel PRIVATE dosilink_diary GTest::gtest_main)
dosilink_events(test_cli_csv_excel dosilink_events_noop)
gtest_discover_tests(test_cli_csv_excel TEST_PREFIX "cli_csv_excel." DISCOVERY_MODE PRE_TEST)

# The outputs' temporary names, natively.
add_executable(test_cli_output ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_output.cpp)
target_link_libraries(test_cli_output PRIVATE dosilink_cli_diary GTest::gtest_main)
dosilink_events(test_cli_output dosilink_events_noop)
gtest_discover_tests(test_cli_output TEST_PREFIX "cli_output." DISCOVERY_MODE PRE_TEST)

# The committed fixtures of tests/cli/diary are what the program's own row
# writer makes: regenerated here and compared.
add_executable(diary_fixtures ${PROJECT_SOURCE_DIR}/tests/cli/diary_fixtures.cpp)
target_link_libraries(diary_fixtures PRIVATE dosilink_diary)
dosilink_events(diary_fixtures dosilink_events_noop)
add_test(NAME cli_diary_fixtures_current
  COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$0\" \"$1\" && for f in \"$1\"/*; do cmp \"$f\" \"$2/$(basename \"$f\")\" || exit 1; done"
          $<TARGET_FILE:diary_fixtures> ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-fixtures ${PROJECT_SOURCE_DIR}/tests/cli/diary)
# csv, check and repair of the native dosilink-cli on the fixtures and on bad
# input, and every subcommand on outputs that are no ordinary new file.
add_test(NAME cli_diary
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_cli.sh native $<TARGET_FILE:dosilink-cli>
          ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-run)
set_tests_properties(cli_diary PROPERTIES TIMEOUT 300)
# Outputs that are devices (/dev/null, /dev/full) and a full disk, in a
# private mount namespace with a /dev and a small disk of its own (root only;
# skipped where no mount namespace is permitted).
add_test(NAME cli_diary_devices
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_cli_devices.sh $<TARGET_FILE:dosilink-cli>
          ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-devices)
set_tests_properties(cli_diary_devices PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# csv's --mode/--from/--to and --excel (read back by pandas), and diary sample.
add_test(NAME cli_diary_csv_sample
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_csv_sample.sh native $<TARGET_FILE:dosilink-cli>
          ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-csv-sample)
set_tests_properties(cli_diary_csv_sample PROPERTIES TIMEOUT 300)
# csv onto standard output as a file: refusals, signals and a diary appended
# to while it is read.
add_test(NAME cli_diary_csv_stdout
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_csv_stdout.sh native $<TARGET_FILE:dosilink-cli>
          ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-csv-stdout)
set_tests_properties(cli_diary_csv_stdout PROPERTIES TIMEOUT 300)
# csv -o, converted and written on threads of its own: the same bytes as
# csv onto standard output (threads: also in the thread-sanitizer build).
add_test(NAME cli_diary_csv_threads
  COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_csv_threads.sh $<TARGET_FILE:dosilink-cli>
          $<TARGET_FILE:cli_diary_gen> ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-csv-threads)
set_tests_properties(cli_diary_csv_threads PROPERTIES TIMEOUT 300 LABELS threads)
