# The drive link's exchange lock, natively over a scripted drive defined in
# the test itself (the Win32 side is tested under Wine: tests/win/link.cmake).
add_executable(test_exchange_lock ${PROJECT_SOURCE_DIR}/tests/unit/test_exchange_lock.cpp)
target_link_libraries(test_exchange_lock PRIVATE dosilink_link GTest::gtest_main Threads::Threads)
add_test(NAME drive_link.exchange_lock COMMAND test_exchange_lock)
set_tests_properties(drive_link.exchange_lock PROPERTIES LABELS threads)

# The POSIX block files (used by native tools and FUSE tests).
add_executable(test_block_io_posix ${PROJECT_SOURCE_DIR}/tests/unit/test_block_io_posix.cpp)
target_link_libraries(test_block_io_posix PRIVATE dosilink_platform GTest::gtest_main)
add_test(NAME drive_link.block_io_posix COMMAND test_block_io_posix)
