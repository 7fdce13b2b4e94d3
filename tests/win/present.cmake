# The window's panel painter (ui/panel_win.cpp) under Wine, on a private X
# display (Xvfb) unless the caller has one: pixels, paint copy and GDI
# object counts.
add_executable(test_panel_win ${PROJECT_SOURCE_DIR}/tests/win/test_panel_win.cpp)
target_link_libraries(test_panel_win PRIVATE dosilink_window dosilink_present gtest_main gtest user32 gdi32)
add_test(NAME win_panel_painter
  COMMAND ${PROJECT_SOURCE_DIR}/tests/win/with_display.sh
          ${PROJECT_SOURCE_DIR}/scripts/wine-run --template ${CMAKE_BINARY_DIR}/wine-template
          $<TARGET_FILE:test_panel_win>)
