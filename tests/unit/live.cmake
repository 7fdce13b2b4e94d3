# watch's live page and its HTTP server: the pure parts natively (and under
# the sanitizers), the server's limits and the page in a real browser
# against watch on the virtual instrument (label fuse), and the Chromium
# driver puppeteer-core, fetched from the npm registry by the first test
# that needs it.
include(GoogleTest)
add_executable(test_live ${PROJECT_SOURCE_DIR}/tests/unit/test_live.cpp)
target_link_libraries(test_live PRIVATE dosilink_watch GTest::gtest_main)
dosilink_events(test_live dosilink_watch)
gtest_discover_tests(test_live TEST_PREFIX "live." DISCOVERY_MODE PRE_TEST)

# The server's limits broken one by one, against watch on the virtual
# instrument; in parallel, a case each.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(TARGET dosilink-instrument)
  foreach(case requests header_limit flood slow peers hosts descriptors streams api)
    add_test(NAME live_server.${case} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/live_server.py
      --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument> ${case})
    set_tests_properties(live_server.${case} PROPERTIES LABELS fuse SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  # The server's thread beside the watch loop's: also in the thread-sanitizer build.
  set_tests_properties(live_server.streams live_server.api live_server.peers PROPERTIES LABELS "fuse;threads")
endif()

# The page in Chromium. The driver comes from the npm registry into the
# build tree, by a test of its own that the browser tests need first.
set(LIVE_NODE_DIR ${CMAKE_BINARY_DIR}/node)
add_test(NAME live_browser_setup COMMAND ${PROJECT_SOURCE_DIR}/tests/cli/live_browser_setup.sh ${LIVE_NODE_DIR})
set_tests_properties(live_browser_setup PROPERTIES FIXTURES_SETUP live_browser SKIP_RETURN_CODE 77 TIMEOUT 300
  LABELS fuse)
if(TARGET dosilink-instrument)
  foreach(case follow unplug texts layout failing scale)
    add_test(NAME live_browser.${case} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/cli/live_browser.py
      --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>
      --node-modules ${LIVE_NODE_DIR}/node_modules --shots ${CMAKE_BINARY_DIR}/live-screenshots ${case})
    set_tests_properties(live_browser.${case} PROPERTIES LABELS fuse FIXTURES_REQUIRED live_browser
      SKIP_RETURN_CODE 77 TIMEOUT 240)
  endforeach()
endif()
