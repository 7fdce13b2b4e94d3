# dosilink-cli.exe as a Windows service under Wine, against the virtual
# instrument on a removable G:: install, run, stop, remove; a killed process
# and the prefix's new start; the refusals. Needs the native build
# (-DDOSILINK_NATIVE_BUILD) for the instrument and for reading the diary
# back; not registered without it.
set(SERVICE_NATIVE_CLI "${DOSILINK_NATIVE_BUILD}/dosilink-cli")
set(SERVICE_INSTRUMENT "${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument")
if(TARGET dosilink-cli AND DOSILINK_NATIVE_BUILD AND EXISTS "${SERVICE_INSTRUMENT}")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(case run killed refused)
    add_test(NAME win_cli_service.${case}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/service_win.py
        --exe $<TARGET_FILE:dosilink-cli> --native-cli ${SERVICE_NATIVE_CLI}
        --instrument ${SERVICE_INSTRUMENT} --template ${CMAKE_BINARY_DIR}/wine-template ${case})
    set_tests_properties(win_cli_service.${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
