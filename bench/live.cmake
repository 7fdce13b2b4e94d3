# watch --listen's figures (label bench): idle CPU and RSS with the server
# and with one page's event stream beside plain watch and sleep, /metrics
# and /api/status answered per second with 100 clients, and the time from a
# change at the instrument to the page showing it, measured in Chromium.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  add_test(NAME bench_live COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/live_measure.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  set_tests_properties(bench_live PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300)
  add_test(NAME bench_live_latency COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/live_browser.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>
    --node-modules ${CMAKE_BINARY_DIR}/node/node_modules latency --changes 30)
  set_tests_properties(bench_live_latency PROPERTIES LABELS bench FIXTURES_REQUIRED live_browser
    SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
