# Presentation: text table, reading evaluation, panel geometry and texts.
foreach(name text_table reading panel_layout)
  add_executable(test_${name} ${PROJECT_SOURCE_DIR}/tests/unit/test_${name}.cpp)
  target_link_libraries(test_${name} PRIVATE dosilink_present GTest::gtest_main)
  add_test(NAME present_${name} COMMAND test_${name})
endforeach()
