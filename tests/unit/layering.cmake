# Layering: each folder of src/ includes only its own and lower layers, by
# paths from src/ (platform, link, present, diary, chart, session, live,
# cli/'s own files, then ui/, cli/diary/ and cli/watch/ side by side, none
# including another), and link/ to live/ include no <windows.h>. The second
# test plants breaking includes in a tree of its own and checks that the
# first one catches each.
add_test(NAME layering.no_ui_includes_below_the_window
  COMMAND ${PROJECT_SOURCE_DIR}/tests/unit/layering_includes.sh ${PROJECT_SOURCE_DIR})
add_test(NAME layering.planted_includes_are_caught
  COMMAND ${PROJECT_SOURCE_DIR}/tests/unit/layering_planted.sh ${PROJECT_SOURCE_DIR}/tests/unit/layering_includes.sh
          ${CMAKE_CURRENT_BINARY_DIR}/layering-planted)
