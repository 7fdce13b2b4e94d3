# Local diary: its texts, the file management, the triggers and the recorder.
include(GoogleTest)

# What the diary tests share: temporary folders, file reads, status set-ups
# (diary_support), and a diary of any size made quickly (diary_big, also the
# benchmark's).
add_library(diary_test_support STATIC ${PROJECT_SOURCE_DIR}/tests/unit/diary_support.cpp)
target_include_directories(diary_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/unit)
target_link_libraries(diary_test_support PUBLIC dosilink_diary dosilink_events_recording GTest::gtest)
add_library(diary_big STATIC ${PROJECT_SOURCE_DIR}/tests/unit/diary_big.cpp)
target_include_directories(diary_big PUBLIC ${PROJECT_SOURCE_DIR}/tests/unit)
target_link_libraries(diary_big PUBLIC dosilink_diary)

# WHOLE: one ctest for the whole binary, which may carry several labels (the
# discovered tests of this CMake take one only).
function(diary_unit_test name)
  cmake_parse_arguments(ARG "WHOLE" "" "LABELS" ${ARGN})
  add_executable(test_${name} ${PROJECT_SOURCE_DIR}/tests/unit/test_${name}.cpp)
  target_link_libraries(test_${name} PRIVATE diary_test_support dosilink_diary GTest::gtest_main)
  dosilink_events(test_${name} dosilink_events_recording)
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
target_link_libraries(test_diary_scan PRIVATE diary_big)
target_link_options(test_diary_scan PRIVATE -Wl,--wrap=pread)
# A diary over a gibibyte, written and chosen (label large: slow-ish, ~1 GiB
# of disk for a few seconds).
diary_unit_test(diary_scan_large LABELS large)
target_link_libraries(test_diary_scan_large PRIVATE diary_big)
diary_unit_test(diary_file)
diary_unit_test(diary_threads LABELS threads)
diary_unit_test(diary_recorder LABELS threads)
# Mounts a tiny tmpfs: needs root, skips itself otherwise. The recorder's
# failed appends run on its thread: also in the thread-sanitizer build.
diary_unit_test(diary_disk_full WHOLE LABELS root threads)

# The diary as a real browser shows it (label browser): headless Chromium.
add_executable(diary_sample ${PROJECT_SOURCE_DIR}/tests/unit/diary_sample.cpp)
target_link_libraries(diary_sample PRIVATE dosilink_diary)
dosilink_events(diary_sample dosilink_events_noop)
add_test(NAME diary_browser COMMAND ${PROJECT_SOURCE_DIR}/tests/unit/diary_browser.sh
  $<TARGET_FILE:diary_sample> ${CMAKE_CURRENT_BINARY_DIR}/diary-browser)
set_tests_properties(diary_browser PROPERTIES LABELS browser SKIP_RETURN_CODE 77 TIMEOUT 240)
