# watch's metrics: the page, the listen address and the server (native), and
# end to end with a real Prometheus scraping a watch on the virtual
# instrument (labels prometheus and fuse).
include(GoogleTest)

add_executable(test_cli_metrics ${PROJECT_SOURCE_DIR}/tests/unit/test_cli_metrics.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/metrics_page.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/metrics_listen.cpp
  ${PROJECT_SOURCE_DIR}/src/cli/metrics_server_posix.cpp)
target_include_directories(test_cli_metrics PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(test_cli_metrics PRIVATE PkgConfig::DOSILINK_HTTPLIB GTest::gtest_main Threads::Threads)
gtest_discover_tests(test_cli_metrics TEST_PREFIX "cli_metrics." DISCOVERY_MODE PRE_TEST)
