# The idle baselines of the end-to-end measurement (Windows build only), built
# beside dosilink.exe, where bench/e2e_measure.py finds them: an empty dialog
# with the same 700 ms timer, and the same dialog making the program's status
# exchange at every tick.
if(WIN32)
  add_executable(baseline_dialog WIN32 ${PROJECT_SOURCE_DIR}/bench/baseline_dialog_win.cpp)
  target_link_libraries(baseline_dialog PRIVATE user32)
  add_executable(baseline_exchange WIN32 ${PROJECT_SOURCE_DIR}/bench/baseline_exchange_win.cpp)
  target_link_libraries(baseline_exchange PRIVATE user32)
endif()
