# dosilink-cli watch's figures (label bench): idle CPU and RSS while
# connected, plain and with --listen, beside a process that makes only the
# same status exchange and beside sleep's, change -> printed line, replug ->
# "instrument back".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  add_executable(baseline_exchange_posix ${PROJECT_SOURCE_DIR}/bench/baseline_exchange_posix.cpp)
  add_test(NAME bench_watch COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/watch_measure.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>
    --baseline $<TARGET_FILE:baseline_exchange_posix>)
  set_tests_properties(bench_watch PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
