# dosilink-cli.exe's diary subcommands under Wine, on the same fixtures and
# the same table of cases as the native build.
if(TARGET dosilink-cli)
  add_test(NAME win_cli_diary
    COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_cli.sh wine $<TARGET_FILE:dosilink-cli>
            ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-run
            ${CMAKE_BINARY_DIR}/wine-template)
  set_tests_properties(win_cli_diary PROPERTIES TIMEOUT 600)
endif()
# csv's filters and --excel, and diary sample (the same bytes as the native
# build's), of dosilink-cli.exe under Wine.
if(TARGET dosilink-cli)
  add_test(NAME win_cli_diary_csv_sample
    COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_csv_sample.sh wine $<TARGET_FILE:dosilink-cli>
            ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-csv-sample
            ${CMAKE_BINARY_DIR}/wine-template)
  set_tests_properties(win_cli_diary_csv_sample PROPERTIES TIMEOUT 600)
endif()
# csv onto standard output as a file, and a diary appended to while it is
# read, of dosilink-cli.exe under Wine.
if(TARGET dosilink-cli)
  add_test(NAME win_cli_diary_csv_stdout
    COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/diary_csv_stdout.sh wine $<TARGET_FILE:dosilink-cli>
            ${PROJECT_SOURCE_DIR}/tests/cli/diary ${CMAKE_CURRENT_BINARY_DIR}/cli-diary-csv-stdout
            ${CMAKE_BINARY_DIR}/wine-template)
  set_tests_properties(win_cli_diary_csv_stdout PROPERTIES TIMEOUT 600)
endif()
