# `scripts/demo station` briefly, as from the README: the page's address and
# the instrument's commands printed and working, then Ctrl-C leaves nothing
# running or mounted (label fuse: it mounts a virtual instrument).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  add_test(NAME demo_station COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/demo_station.py
    ${PROJECT_SOURCE_DIR} $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:dosilink-instrument>
    ${CMAKE_CURRENT_BINARY_DIR}/demo-station)
  set_tests_properties(demo_station PROPERTIES LABELS fuse TIMEOUT 180)
endif()
