# The Windows download (scripts/lib/windows-zip.sh, as scripts/build makes
# it): its files and README.txt, and both programs run from the unpacked
# folder under Wine.
if(TARGET dosilink AND TARGET dosilink-cli)
  add_test(NAME win_dist_zip
    COMMAND ${PROJECT_SOURCE_DIR}/tests/win/with_display.sh ${PROJECT_SOURCE_DIR}/tests/win/dist_zip.sh
      ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/wine-template ${CMAKE_CURRENT_BINARY_DIR}/dist-zip-test)
  set_tests_properties(win_dist_zip PROPERTIES TIMEOUT 300)
endif()
