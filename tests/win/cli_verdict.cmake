# dosilink-cli.exe's one verdict under Wine, on the same fixtures and the
# same table of cases as the native build.
if(TARGET dosilink-cli)
  add_test(NAME win_cli_diary_verdict
    COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_verdict.sh wine $<TARGET_FILE:dosilink-cli>
            ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-verdict
            ${CMAKE_BINARY_DIR}/wine-template)
  set_tests_properties(win_cli_diary_verdict PROPERTIES TIMEOUT 600)
endif()
