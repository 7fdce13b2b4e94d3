# The drive link against the virtual instrument under Wine. Needs the native
# build's dosilink-instrument (-DDOSILINK_NATIVE_BUILD=<native build dir>),
# root and /dev/fuse; without the instrument the test is not registered.
set(DOSILINK_INSTRUMENT_BINARY "${DOSILINK_NATIVE_BUILD}/instrument/dosilink-instrument")
if(DOSILINK_NATIVE_BUILD AND EXISTS "${DOSILINK_INSTRUMENT_BINARY}")
  add_executable(test_instrument_link ${PROJECT_SOURCE_DIR}/tests/win/test_instrument_link.cpp)
  target_include_directories(test_instrument_link PRIVATE ${PROJECT_SOURCE_DIR}/instrument/tests)
  target_link_libraries(test_instrument_link PRIVATE dosilink_link gtest_main gtest)
  add_test(NAME win_instrument_link
    COMMAND ${PROJECT_SOURCE_DIR}/tests/win/instrument_link.sh ${DOSILINK_INSTRUMENT_BINARY}
            ${CMAKE_BINARY_DIR}/wine-template $<TARGET_FILE:test_instrument_link>)
  set_tests_properties(win_instrument_link PROPERTIES LABELS fuse TIMEOUT 300)
endif()
