# The diary's Win32 file calls under Wine.
add_executable(test_diary_win ${PROJECT_SOURCE_DIR}/tests/win/test_diary_win.cpp)
target_link_libraries(test_diary_win PRIVATE dosilink_diary dosilink_events_recording gtest_main gtest)
dosilink_events(test_diary_win dosilink_events_recording)
add_test(NAME win_diary COMMAND test_diary_win)
