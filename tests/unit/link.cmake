# Unit tests of the status parser and the command catalogue.
include(GoogleTest)

add_executable(test_status_parser tests/unit/test_status_parser.cpp)
target_link_libraries(test_status_parser PRIVATE dosilink_link GTest::gtest_main)
target_include_directories(test_status_parser PRIVATE ${PROJECT_SOURCE_DIR})
gtest_discover_tests(test_status_parser TEST_PREFIX "status_parser." DISCOVERY_MODE PRE_TEST)

# The fake send_command and local clock stand in for the drive link's and the
# platform's.
add_executable(test_commands tests/unit/test_commands.cpp tests/unit/fake_send_command.cpp)
target_link_libraries(test_commands PRIVATE dosilink_link GTest::gtest_main)
target_include_directories(test_commands PRIVATE ${PROJECT_SOURCE_DIR})
# Where the locale test compiles its comma-decimal locale.
target_compile_definitions(test_commands PRIVATE
  LINK_TEST_LOCALE_DIR="${CMAKE_CURRENT_BINARY_DIR}/link-test-locale")
gtest_discover_tests(test_commands TEST_PREFIX "commands." DISCOVERY_MODE PRE_TEST)

# The clock commands beside a parser thread that keeps writing another clock
# (label threads: the ThreadSanitizer build runs it too).
add_executable(test_clock_race tests/unit/test_clock_race.cpp tests/unit/fake_send_command.cpp)
target_link_libraries(test_clock_race PRIVATE dosilink_link GTest::gtest_main)
target_include_directories(test_clock_race PRIVATE ${PROJECT_SOURCE_DIR})
gtest_discover_tests(test_clock_race TEST_PREFIX "clock_race." DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS threads TIMEOUT 300)
