# watch's metrics: the page, the listen address and the server (native), and
# what a real Prometheus reads from the server and from a watch on the
# virtual instrument (label prometheus; the latter also fuse).
include(GoogleTest)

# The server's other answers come from watch's outputs: the whole of
# watch's library, with its side of the core's events.
add_executable(test_cli_metrics ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_metrics.cpp)
target_link_libraries(test_cli_metrics PRIVATE dosilink_watch GTest::gtest_main)
dosilink_events(test_cli_metrics dosilink_watch)
gtest_discover_tests(test_cli_metrics TEST_PREFIX "cli_metrics." DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS threads)

# A server with a fixed snapshot whose labels need every escape.
add_executable(metrics_sample ${PROJECT_SOURCE_DIR}/tests/cli/metrics_sample.cpp)
target_link_libraries(metrics_sample PRIVATE dosilink_watch)
dosilink_events(metrics_sample dosilink_watch)

# The same servers scraped by a real Prometheus (skips itself without one).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(METRICS_PROMETHEUS ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/metrics_prometheus.py)
add_test(NAME cli_metrics_prometheus_sample COMMAND ${METRICS_PROMETHEUS} sample
  --sample $<TARGET_FILE:metrics_sample>)
set_tests_properties(cli_metrics_prometheus_sample PROPERTIES LABELS prometheus SKIP_RETURN_CODE 77
  TIMEOUT 120)
if(TARGET dosilink-instrument)
  add_test(NAME cli_metrics_prometheus_watch COMMAND ${METRICS_PROMETHEUS} watch
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>)
  set_tests_properties(cli_metrics_prometheus_watch PROPERTIES LABELS "prometheus;fuse" SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
