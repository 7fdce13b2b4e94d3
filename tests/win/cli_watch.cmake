# dosilink-cli.exe watch under Wine against the virtual instrument on a
# removable G: (with --listen: fetched from the Linux side). Needs the native build (-DDOSILINK_NATIVE_BUILD) for the
# instrument and for reading the diary back; not registered without it.
set(WATCH_NATIVE_CLI "${DOSILINK_NATIVE_BUILD}/dosilink-cli")
set(WATCH_INSTRUMENT "${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument")
if(TARGET dosilink-cli AND DOSILINK_NATIVE_BUILD AND EXISTS "${WATCH_INSTRUMENT}")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(case letter crossing ctrl_c scan refused in_use listen peers hosts unread gone disk_full)
    add_test(NAME win_cli_watch.${case}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/watch_win.py
        --exe $<TARGET_FILE:dosilink-cli> --native-cli ${WATCH_NATIVE_CLI}
        --instrument ${WATCH_INSTRUMENT} --template ${CMAKE_BINARY_DIR}/wine-template ${case})
    set_tests_properties(win_cli_watch.${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
