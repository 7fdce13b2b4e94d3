# The Windows service's portable parts natively: the command line's quoting
# (a table, and a round trip through the Windows split written out here),
# the log file's bound, which lines reach the event log; and the Linux
# build's one line for `service`.
include(GoogleTest)
add_executable(test_cli_service ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_service.cpp)
target_link_libraries(test_cli_service PRIVATE dosilink_service_core GTest::gtest_main)
gtest_discover_tests(test_cli_service TEST_PREFIX "cli_service." DISCOVERY_MODE PRE_TEST)

add_test(NAME cli_service.linux_says_windows
  COMMAND sh -c "out=$($<TARGET_FILE:dosilink-cli> service install --every 5 2>&1); rc=$?; echo \"$out\"; \
[ $rc -eq 2 ] && [ \"$out\" = 'service: a Windows command (dosilink-cli.exe); on Linux run watch under systemd, see the README' ]")
