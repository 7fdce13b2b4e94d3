# Layering: present/, link/ and diary/ never include the window layer ui/.
add_test(NAME layering.no_ui_includes_below_the_window
  COMMAND ${PROJECT_SOURCE_DIR}/tests/unit/layering_includes.sh ${PROJECT_SOURCE_DIR})
