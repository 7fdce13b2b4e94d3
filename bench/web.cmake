# watch --web-config's figures (label bench): a password's first check
# (bcrypt) against a kept one, and watch's CPU per scrape over TLS with a
# password against a plain one, on the virtual instrument.
find_package(benchmark REQUIRED)
add_executable(bench_web_auth bench/bench_web_auth.cpp)
target_link_libraries(bench_web_auth PRIVATE dosilink_web_access benchmark::benchmark)
add_test(NAME bench_web_auth COMMAND bench_web_auth --benchmark_min_time=0.2)
set_tests_properties(bench_web_auth PROPERTIES LABELS bench)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  add_test(NAME bench_web_tls COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/web_measure.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  set_tests_properties(bench_web_tls PROPERTIES LABELS bench SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
