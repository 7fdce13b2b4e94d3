# Local diary: its texts, the file management, the triggers and the recorder.
include(GoogleTest)

set(DIARY_TEST_SUPPORT ${PROJECT_SOURCE_DIR}/tests/unit/diary_support.cpp)
# WHOLE: one ctest for the whole binary, which may carry several labels (the
# discovered tests of this CMake take one only).
function(diary_unit_test name)
  cmake_parse_arguments(ARG "WHOLE" "" "LABELS" ${ARGN})
  add_executable(test_${name} ${PROJECT_SOURCE_DIR}/tests/unit/test_${name}.cpp ${DIARY_TEST_SUPPORT})
  target_link_libraries(test_${name} PRIVATE dosilink_core dosilink_platform GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests/unit)
  if(ARG_WHOLE)
    add_test(NAME ${name} COMMAND test_${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  elseif(ARG_LABELS)
    gtest_discover_tests(test_${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(test_${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

diary_unit_test(diary_format)
# The streaming scan; its pread goes through the test's wrapper so a failing
# read can be had on demand.
diary_unit_test(diary_scan)
target_sources(test_diary_scan PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/diary_big.cpp)
target_link_options(test_diary_scan PRIVATE -Wl,--wrap=pread)
# A diary over a gibibyte, written and chosen (label large: slow-ish, ~1 GiB
# of disk for a few seconds).
diary_unit_test(diary_scan_large LABELS large)
target_sources(test_diary_scan_large PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/diary_big.cpp)
diary_unit_test(diary_file)
diary_unit_test(diary_threads LABELS threads)
diary_unit_test(diary_recorder LABELS threads)
# Mounts a tiny tmpfs: needs root, skips itself otherwise. The recorder's
# failed appends run on its thread: also in the thread-sanitizer build.
diary_unit_test(diary_disk_full WHOLE LABELS root threads)

# The diary as a real browser shows it (label browser): headless Chromium.
add_executable(diary_sample ${PROJECT_SOURCE_DIR}/tests/unit/diary_sample.cpp)
target_link_libraries(diary_sample PRIVATE dosilink_core dosilink_platform)
add_test(NAME diary_browser COMMAND ${PROJECT_SOURCE_DIR}/tests/unit/diary_browser.sh
  $<TARGET_FILE:diary_sample> ${CMAKE_CURRENT_BINARY_DIR}/diary-browser)
set_tests_properties(diary_browser PROPERTIES LABELS browser SKIP_RETURN_CODE 77 TIMEOUT 240)
