# The poll cycle and connection life, with the real link code over a scripted
# drive (fake_block_io.cpp stands in for the platform's block calls).
add_executable(test_connection
  tests/unit/test_connection.cpp
  tests/unit/fake_block_io.cpp
  src/platform/local_time_posix.cpp)
target_link_libraries(test_connection PRIVATE dosilink_core GTest::gtest_main)
include(GoogleTest)
# One process per test: each run holds one connection, as the program does.
gtest_discover_tests(test_connection
  TEST_PREFIX "connection."
  PROPERTIES LABELS threads TIMEOUT 120
  DISCOVERY_TIMEOUT 60)
