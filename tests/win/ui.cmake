# Resources of dosilink.exe: the compiled dialog template, wave and icon.
add_test(NAME ui_dialog_template
  COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/win/ui_dialog_template.py
          ${CMAKE_RC_COMPILER} ${PROJECT_SOURCE_DIR}/src/ui/dosilink.rc)
