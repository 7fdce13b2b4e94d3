# End-to-end bench (Windows build): the driver program and one ctest test per
# scenario found by tests/e2e/bench.py, plus the measurement (label bench;
# about four minutes: the program and two baselines idle a minute each).
# Scenarios that need the virtual instrument are registered only when the
# native build named by -DDOSILINK_NATIVE_BUILD holds it.

add_executable(e2e_driver ${CMAKE_CURRENT_LIST_DIR}/driver_win.cpp)
target_link_libraries(e2e_driver PRIVATE user32 gdi32)

find_package(Python3 COMPONENTS Interpreter)
set(E2E_INSTRUMENT "")
if(DOSILINK_NATIVE_BUILD AND EXISTS ${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument)
  set(E2E_INSTRUMENT ${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument)
elseif(DOSILINK_NATIVE_BUILD)
  message(STATUS "e2e: no ${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument; instrument scenarios not registered")
endif()

if(TARGET dosilink AND Python3_Interpreter_FOUND)
  file(GLOB E2E_SCENARIO_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E2E_SCENARIO_FILES})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/bench.py list
    OUTPUT_VARIABLE E2E_LIST RESULT_VARIABLE E2E_LIST_RC ERROR_VARIABLE E2E_LIST_ERR)
  if(NOT E2E_LIST_RC EQUAL 0 OR E2E_LIST_ERR)
    message(WARNING "e2e: listing scenarios: ${E2E_LIST_ERR}")
  endif()
  string(REPLACE "\n" ";" E2E_LINES "${E2E_LIST}")
  set(E2E_PATHS --exe $<TARGET_FILE:dosilink> --driver $<TARGET_FILE:e2e_driver>
    --template ${CMAKE_BINARY_DIR}/wine-template --out ${CMAKE_BINARY_DIR}/e2e)
  if(E2E_INSTRUMENT)
    list(APPEND E2E_PATHS --instrument ${E2E_INSTRUMENT})
  endif()
  foreach(line IN LISTS E2E_LINES)
    if(line STREQUAL "")
      continue()
    endif()
    # NAME|FILE|FUNCTION|CODEPAGE|NEEDS_INSTRUMENT|TIMEOUT|LABELS(;-separated)
    string(REPLACE "|" ";" f "${line}")
    list(LENGTH f n)
    if(n LESS 6)
      continue()
    endif()
    list(GET f 0 name)
    list(GET f 1 file)
    list(GET f 2 func)
    list(GET f 3 cp)
    list(GET f 4 needs)
    list(GET f 5 timeout)
    list(SUBLIST f 6 -1 labels)
    if(needs AND NOT E2E_INSTRUMENT)
      continue()
    endif()
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/bench.py run
      ${file} ${func} --codepage ${cp} ${E2E_PATHS})
    math(EXPR ctest_timeout "${timeout} + 60")
    set_tests_properties(${name} PROPERTIES LABELS "e2e;fuse;${labels}" TIMEOUT ${ctest_timeout})
  endforeach()
endif()

# One instrument scenario (it talks to the control socket) run with its
# output folder, and so its prefix and mount, at a path of over 150
# characters: nothing with a path limit may live in the build tree.
if(TARGET dosilink AND Python3_Interpreter_FOUND AND E2E_INSTRUMENT)
  set(deep_out ${CMAKE_BINARY_DIR}/e2e/deep)
  string(LENGTH "${deep_out}" deep_length)
  while(deep_length LESS 160)
    string(APPEND deep_out "/deep-folder-of-a-long-checkout")
    string(LENGTH "${deep_out}" deep_length)
  endwhile()
  set(deep_paths ${E2E_PATHS})
  list(FIND deep_paths --out out_at)
  math(EXPR out_value "${out_at} + 1")
  list(REMOVE_AT deep_paths ${out_value})
  list(INSERT deep_paths ${out_value} ${deep_out})
  add_test(NAME e2e.deep_folder COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/bench.py run
    ${CMAKE_CURRENT_LIST_DIR}/window.py unplugged ${deep_paths})
  set_tests_properties(e2e.deep_folder PROPERTIES LABELS "e2e;fuse" TIMEOUT 180)
endif()

# The instrument started and stopped by scripts/lib/instrument.sh and by its
# Python twin alike, also when its control socket never answers.
if(E2E_INSTRUMENT)
  add_test(NAME e2e.instrument_libs COMMAND ${CMAKE_CURRENT_LIST_DIR}/instrument_libs.sh ${E2E_INSTRUMENT})
  set_tests_properties(e2e.instrument_libs PROPERTIES LABELS "e2e;fuse" SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()

if(TARGET dosilink AND Python3_Interpreter_FOUND AND E2E_INSTRUMENT AND EXISTS ${PROJECT_SOURCE_DIR}/bench/e2e_measure.py)
  add_test(NAME e2e.measure COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/bench/e2e_measure.py
    ${E2E_PATHS})
  set_tests_properties(e2e.measure PROPERTIES LABELS "bench;fuse" TIMEOUT 420)
endif()
