# dosilink-cli watch's figures (label bench): idle CPU and RSS while
# connected beside sleep's, change -> printed line, replug -> "instrument back".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  add_test(NAME bench_watch COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/watch_measure.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  set_tests_properties(bench_watch PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
