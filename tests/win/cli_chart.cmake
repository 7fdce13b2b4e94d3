# dosilink-cli.exe's plot and report under Wine give the native program's
# output byte for byte, on diaries from the native build's generator.
add_test(NAME win_cli_chart COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/chart_wine.sh
  ${DOSILINK_NATIVE_BUILD}/dosilink-cli ${DOSILINK_NATIVE_BUILD}/cli_diary_gen
  $<TARGET_FILE:dosilink-cli> ${CMAKE_CURRENT_BINARY_DIR}/cli-chart-wine
  ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(win_cli_chart PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
