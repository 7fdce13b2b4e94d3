# The diary's Win32 file calls under Wine. Only the diary's own sources and
# the few it reads from are compiled in.
add_executable(test_diary_win
  ${PROJECT_SOURCE_DIR}/tests/win/test_diary_win.cpp
  ${PROJECT_SOURCE_DIR}/src/diary/diary_format.cpp
  ${PROJECT_SOURCE_DIR}/src/diary/diary_file.cpp
  ${PROJECT_SOURCE_DIR}/src/diary/diary_scan.cpp
  ${PROJECT_SOURCE_DIR}/src/diary/diary_append.cpp
  ${PROJECT_SOURCE_DIR}/src/diary/recorder.cpp
  ${PROJECT_SOURCE_DIR}/src/link/device_status.cpp
  ${PROJECT_SOURCE_DIR}/src/link/session_flags.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/diary_io_win.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/local_time_win.cpp)
target_link_libraries(test_diary_win PRIVATE gtest_main gtest)
add_test(NAME win_diary COMMAND test_diary_win)
