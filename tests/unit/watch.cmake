# dosilink-cli watch end to end against the virtual instrument (FUSE), one
# ctest per case of tests/cli/watch_native.py (two of them also in the
# thread-sanitizer build), and the compressed soak.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  set(WATCH_NATIVE ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/watch_native.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  foreach(case follows ends unplug serial crossing refusals not_instrument wait discovery)
    add_test(NAME cli_watch.${case} COMMAND ${WATCH_NATIVE} ${case})
    set_tests_properties(cli_watch.${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  # The main loop, the poller, the recorder and the reconnection together:
  # also run in the thread-sanitizer build.
  set_tests_properties(cli_watch.unplug cli_watch.crossing PROPERTIES LABELS "fuse;threads")
  add_test(NAME cli_watch.soak COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/watch_soak.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  set_tests_properties(cli_watch.soak PROPERTIES LABELS "fuse;soak" SKIP_RETURN_CODE 77 TIMEOUT 400)
endif()
