# dosilink_watch: `dosilink-cli watch`, the console's front end of the
# session: its loop, its side of the core's events, the outputs, and
# --listen's HTTP server with the live page, on Boost.Beast and Boost.Asio
# (header-only, the same in both builds). The discovery, the signals and the
# socket options are platform/'s.
set(dir ${CMAKE_CURRENT_LIST_DIR})

# The metrics' pure parts: the listen address and the page.
add_library(dosilink_metrics STATIC
  ${dir}/metrics_listen.cpp
  ${dir}/metrics_page.cpp)
target_link_libraries(dosilink_metrics PUBLIC dosilink_present)

# The live page's files, built into the program as byte arrays.
set(DOSILINK_LIVE_PAGE ${dir}/page/index.html ${dir}/page/app.js ${dir}/page/style.css ${dir}/page/favicon.svg)
set(DOSILINK_LIVE_ASSETS ${CMAKE_BINARY_DIR}/generated/live_assets.cpp)
add_custom_command(OUTPUT ${DOSILINK_LIVE_ASSETS}
  COMMAND ${CMAKE_COMMAND} -DDIR=${dir}/page -DOUT=${DOSILINK_LIVE_ASSETS} -P ${dir}/page/embed.cmake
  DEPENDS ${dir}/page/embed.cmake ${DOSILINK_LIVE_PAGE}
  COMMENT "Building the live page into the program"
  VERBATIM)

add_library(dosilink_watch STATIC
  ${dir}/console_events.cpp
  ${dir}/watch.cpp
  ${dir}/watch_csv.cpp
  ${dir}/watch_duration.cpp
  ${dir}/watch_failure.cpp
  ${dir}/watch_output.cpp
  ${dir}/watch_print.cpp
  ${dir}/history_ring.cpp
  ${dir}/http_rules.cpp
  ${dir}/http_server.cpp
  ${dir}/live_api.cpp
  ${dir}/live_feed.cpp
  ${dir}/live_time.cpp
  ${DOSILINK_LIVE_ASSETS})
if(WIN32)
  target_sources(dosilink_watch PRIVATE
    ${dir}/print_io_win.cpp)
  # The cross compiler must not see the host's /usr/include (its C library
  # headers): a folder that holds only the Boost headers.
  set(DOSILINK_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${DOSILINK_BOOST_INCLUDE})
  file(CREATE_LINK /usr/include/boost ${DOSILINK_BOOST_INCLUDE}/boost SYMBOLIC)
  target_include_directories(dosilink_watch SYSTEM PRIVATE ${DOSILINK_BOOST_INCLUDE})
  target_compile_definitions(dosilink_watch PRIVATE _WIN32_WINNT=0x0601)
  target_link_libraries(dosilink_watch PUBLIC ws2_32 mswsock)
else()
  target_sources(dosilink_watch PRIVATE
    ${dir}/print_io_posix.cpp)
  if(NOT EXISTS /usr/include/boost/beast.hpp)
    message(FATAL_ERROR "Boost.Beast headers missing: install libboost-dev (scripts/setup)")
  endif()
endif()
target_link_libraries(dosilink_watch PUBLIC dosilink_session dosilink_chart dosilink_metrics
  dosilink_diary dosilink_link dosilink_platform dosilink_cli_usage dosilink_cli11 Threads::Threads)
