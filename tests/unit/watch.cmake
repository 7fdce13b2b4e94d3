# dosilink-cli watch end to end against the virtual instrument (FUSE), one
# ctest per case of tests/cli/watch_native.py (four of them also in the
# thread-sanitizer build), and the compressed soak.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  set(WATCH_NATIVE ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/watch_native.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  foreach(case follows ends unplug serial crossing refusals not_instrument no_instrument_messages wait discovery frozen unplug_records
      disk_full symlinked_command two_watches csv_fifo)
    add_test(NAME cli_watch.${case} COMMAND ${WATCH_NATIVE} ${case})
    set_tests_properties(cli_watch.${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  # The main loop, the poller, the recorder and the reconnection together
  # (frozen: after a poller let go inside a hanging exchange; disk_full: the
  # recorder's failed writes told to the main thread's metrics): also run in
  # the thread-sanitizer build.
  set_tests_properties(cli_watch.unplug cli_watch.crossing cli_watch.frozen cli_watch.disk_full
    PROPERTIES LABELS "fuse;threads")
  # Printed lines nobody takes (a pipe never read, a stopped terminal, a
  # reader gone): the station goes on.
  foreach(case unread terminal gone)
    add_test(NAME cli_watch.print_${case} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/watch_print.py
      --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument> ${case})
    set_tests_properties(cli_watch.print_${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  set_tests_properties(cli_watch.print_unread PROPERTIES LABELS "fuse;threads")
  add_test(NAME cli_watch.soak COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/watch_soak.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  set_tests_properties(cli_watch.soak PROPERTIES LABELS "fuse;soak" SKIP_RETURN_CODE 77 TIMEOUT 400)
endif()

# The pure parts: outputs from a status refreshed by the session with
# watch's side of its events, the durations, and the discovery from
# injected tables.
include(GoogleTest)
add_executable(test_watch_output ${PROJECT_SOURCE_DIR}/tests/unit/test_watch_output.cpp)
target_link_libraries(test_watch_output PRIVATE dosilink_watch GTest::gtest_main)
dosilink_events(test_watch_output dosilink_watch)
gtest_discover_tests(test_watch_output TEST_PREFIX "cli_watch." DISCOVERY_MODE PRE_TEST)
add_executable(test_watch_discover ${PROJECT_SOURCE_DIR}/tests/unit/test_watch_discover.cpp)
target_link_libraries(test_watch_discover PRIVATE dosilink_platform GTest::gtest_main)
gtest_discover_tests(test_watch_discover TEST_PREFIX "cli_watch." DISCOVERY_MODE PRE_TEST)
add_executable(test_watch_drive_name ${PROJECT_SOURCE_DIR}/tests/unit/test_watch_drive_name.cpp)
target_link_libraries(test_watch_drive_name PRIVATE dosilink_link GTest::gtest_main Threads::Threads)
gtest_discover_tests(test_watch_drive_name TEST_PREFIX "cli_watch." DISCOVERY_MODE PRE_TEST)
