# The connection's life under Wine against a fresh virtual instrument per
# test (instrument_link.sh makes the bench). Needs the native build's
# dosilink-instrument (-DDOSILINK_NATIVE_BUILD=<native build dir>), root and
# /dev/fuse; without the instrument the tests are not registered.
set(DOSILINK_INSTRUMENT_BINARY "${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument")
if(DOSILINK_NATIVE_BUILD AND EXISTS "${DOSILINK_INSTRUMENT_BINARY}")
  add_executable(test_connection_live ${PROJECT_SOURCE_DIR}/tests/win/test_connection_live.cpp)
  target_link_libraries(test_connection_live PRIVATE dosilink_session dosilink_events_recording gtest_main gtest)
  dosilink_events(test_connection_live dosilink_events_recording)
  foreach(t UnpluggedInstrumentEndsWithTheBoxAndNoExitCommands
            NormalEndSendsTheExitCommandsLast
            InstrumentThatNeverEndsItsBlockDoesNotConnect)
    add_test(NAME win_connection_live.${t}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/win/instrument_link.sh ${DOSILINK_INSTRUMENT_BINARY}
              ${CMAKE_BINARY_DIR}/wine-template $<TARGET_FILE:test_connection_live>
              --gtest_filter=ConnectionLive.${t})
    set_tests_properties(win_connection_live.${t} PROPERTIES LABELS fuse TIMEOUT 300)
  endforeach()
endif()
