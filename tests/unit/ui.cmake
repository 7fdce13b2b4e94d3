# Main window, pure parts: the caption text, the refresh against a recorded
# screen, the window geometry and the operator's texts.
include(GoogleTest)
add_executable(test_ui
  ${PROJECT_SOURCE_DIR}/tests/unit/test_ui_device_title.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/test_ui_refresh.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/test_ui_geometry.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/ui_fake_screen.cpp)
target_link_libraries(test_ui PRIVATE dosilink_core dosilink_platform GTest::gtest_main)
target_include_directories(test_ui PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests/unit)
gtest_discover_tests(test_ui TEST_PREFIX "ui." DISCOVERY_MODE PRE_TEST)
