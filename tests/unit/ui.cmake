# Main window, portable parts: the caption text, the refresh against a
# recorded screen (the session's refresh with the window's side of it), the
# window geometry and the operator's texts.
include(GoogleTest)
add_executable(test_ui
  ${PROJECT_SOURCE_DIR}/tests/unit/test_ui_device_title.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/test_ui_refresh.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/test_ui_geometry.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/ui_fake_screen.cpp)
target_link_libraries(test_ui PRIVATE dosilink_window dosilink_session GTest::gtest_main)
target_include_directories(test_ui PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
# The window's own refresh events, no diary hooks of a window.
dosilink_events(test_ui dosilink_window dosilink_events_noop)
gtest_discover_tests(test_ui TEST_PREFIX "ui." DISCOVERY_MODE PRE_TEST)
