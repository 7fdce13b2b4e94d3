# dosilink-cli.exe has no /metrics server: watch --metrics is refused in one
# line with exit code 2.
add_test(NAME win_cli_metrics_refused COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/metrics_refused.sh
  ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dosilink-cli>)
set_tests_properties(win_cli_metrics_refused PROPERTIES TIMEOUT 120)
