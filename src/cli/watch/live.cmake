# watch's HTTP server and live page (src/cli/watch/): the library
# dosilink_live, on Boost.Beast and Boost.Asio, which are header-only and
# serve both builds. What it calls of watch's outputs (watch_output.cpp,
# metrics_page.cpp) comes from the program, or from a test's own sources.
set(DOSILINK_LIVE_DIR ${PROJECT_SOURCE_DIR}/src/cli/watch)
set(DOSILINK_LIVE_PAGE ${DOSILINK_LIVE_DIR}/page/index.html ${DOSILINK_LIVE_DIR}/page/app.js
  ${DOSILINK_LIVE_DIR}/page/style.css)
set(DOSILINK_LIVE_ASSETS ${CMAKE_BINARY_DIR}/generated/live_assets.cpp)
add_custom_command(OUTPUT ${DOSILINK_LIVE_ASSETS}
  COMMAND ${CMAKE_COMMAND} -DDIR=${DOSILINK_LIVE_DIR}/page -DOUT=${DOSILINK_LIVE_ASSETS}
    -P ${DOSILINK_LIVE_DIR}/page/embed.cmake
  DEPENDS ${DOSILINK_LIVE_DIR}/page/embed.cmake ${DOSILINK_LIVE_PAGE}
  COMMENT "Building the live page into the program"
  VERBATIM)

if(WIN32)
  set(DOSILINK_LIVE_SOCKET ${DOSILINK_LIVE_DIR}/http_socket_win.cpp)
else()
  set(DOSILINK_LIVE_SOCKET ${DOSILINK_LIVE_DIR}/http_socket_posix.cpp)
endif()
add_library(dosilink_live STATIC
  ${DOSILINK_LIVE_DIR}/history_ring.cpp
  ${DOSILINK_LIVE_DIR}/http_rules.cpp
  ${DOSILINK_LIVE_DIR}/http_server.cpp
  ${DOSILINK_LIVE_DIR}/live_api.cpp
  ${DOSILINK_LIVE_DIR}/live_feed.cpp
  ${DOSILINK_LIVE_DIR}/live_time.cpp
  ${DOSILINK_LIVE_SOCKET}
  ${DOSILINK_LIVE_ASSETS})
target_include_directories(dosilink_live PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dosilink_live PUBLIC Threads::Threads)
if(WIN32)
  # The cross compiler must not see the host's /usr/include (its C library
  # headers): a folder that holds only the Boost headers.
  set(DOSILINK_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${DOSILINK_BOOST_INCLUDE})
  file(CREATE_LINK /usr/include/boost ${DOSILINK_BOOST_INCLUDE}/boost SYMBOLIC)
  target_include_directories(dosilink_live SYSTEM PRIVATE ${DOSILINK_BOOST_INCLUDE})
  target_compile_definitions(dosilink_live PRIVATE _WIN32_WINNT=0x0601)
  target_link_libraries(dosilink_live PUBLIC ws2_32 mswsock)
elseif(NOT EXISTS /usr/include/boost/beast.hpp)
  message(FATAL_ERROR "Boost.Beast headers missing: install libboost-dev (scripts/setup)")
endif()
