# The idle baseline of the end-to-end measurement (Windows build only): an
# empty dialog with the same 700 ms timer, built beside dosilink.exe, where
# bench/e2e_measure.py finds it.
if(WIN32)
  add_executable(baseline_dialog WIN32 ${PROJECT_SOURCE_DIR}/bench/baseline_dialog_win.cpp)
  target_link_libraries(baseline_dialog PRIVATE user32)
endif()
