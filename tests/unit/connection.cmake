# The poll cycle and connection life, with the real session and link code
# over a scripted drive (fake_block_io.cpp stands in for the platform's
# block calls) and the recorded events of a front end.
add_executable(test_connection
  tests/unit/test_connection.cpp
  tests/unit/fake_block_io.cpp)
target_link_libraries(test_connection PRIVATE dosilink_session dosilink_events_recording GTest::gtest_main)
dosilink_events(test_connection dosilink_events_recording)
include(GoogleTest)
# One process per test: each run holds one connection, as the program does.
gtest_discover_tests(test_connection
  TEST_PREFIX "connection."
  PROPERTIES LABELS threads TIMEOUT 120
  DISCOVERY_TIMEOUT 60)
