# watch --web-config (the Linux build): the file's reader, the password
# checks, and TLS, passwords and client certificates against real clients
# (openssl, Python's TLS, a real Prometheus) on the virtual instrument.
include(GoogleTest)
add_executable(test_web_config ${PROJECT_SOURCE_DIR}/tests/unit/test_web_config.cpp)
target_link_libraries(test_web_config PRIVATE dosilink_web_access GTest::gtest_main)
gtest_discover_tests(test_web_config TEST_PREFIX "web_config." DISCOVERY_MODE PRE_TEST)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  foreach(case refuse auth client_certs reload prometheus flood)
    add_test(NAME web_tls.${case} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/web_tls.py
      --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument> ${case})
    set_tests_properties(web_tls.${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 240)
  endforeach()
  set_tests_properties(web_tls.prometheus PROPERTIES LABELS "fuse;prometheus")
  # The TLS streams on the server's thread beside the watch loop's: also in
  # the thread-sanitizer build.
  set_tests_properties(web_tls.auth web_tls.reload PROPERTIES LABELS "fuse;threads")
endif()

# The live page over https with a password, in Chromium (the browser test's
# driver and cases, see live.cmake).
if(TARGET dosilink-instrument)
  foreach(case follow unplug)
    add_test(NAME web_tls.browser_${case} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/live_browser.py
      --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>
      --node-modules ${CMAKE_BINARY_DIR}/node/node_modules --tls ${case})
    set_tests_properties(web_tls.browser_${case} PROPERTIES LABELS fuse FIXTURES_REQUIRED live_browser
      SKIP_RETURN_CODE 77 TIMEOUT 240)
  endforeach()
endif()
