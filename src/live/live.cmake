# dosilink_live: the station's HTTP service below the front ends: /metrics,
# the live page and its API on Boost.Beast and Boost.Asio (header-only, the
# same in both builds), with the transport apart from the routes and the
# documents. A front end starts it and hands it samples.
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

add_library(dosilink_live STATIC
  ${dir}/history_ring.cpp
  ${dir}/http_rules.cpp
  ${dir}/http_server.cpp
  ${dir}/live_api.cpp
  ${dir}/live_json.cpp
  ${dir}/live_routes.cpp
  ${dir}/live_time.cpp
  ${dir}/watch_failure.cpp
  ${DOSILINK_LIVE_ASSETS})
if(WIN32)
  target_sources(dosilink_live PRIVATE
    ${dir}/http_tls_win.cpp
    ${dir}/web_access_win.cpp)
  # The cross compiler must not see the host's /usr/include (its C library
  # headers): a folder that holds only the Boost headers.
  set(DOSILINK_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${DOSILINK_BOOST_INCLUDE})
  file(CREATE_LINK /usr/include/boost ${DOSILINK_BOOST_INCLUDE}/boost SYMBOLIC)
  target_include_directories(dosilink_live SYSTEM PRIVATE ${DOSILINK_BOOST_INCLUDE})
  target_compile_definitions(dosilink_live PRIVATE _WIN32_WINNT=0x0601)
  target_link_libraries(dosilink_live PUBLIC ws2_32 mswsock)
else()
  target_sources(dosilink_live PRIVATE
    ${dir}/http_tls_posix.cpp
    ${dir}/web_access_posix.cpp)
  if(NOT EXISTS /usr/include/boost/beast.hpp)
    message(FATAL_ERROR "Boost.Beast headers missing: install libboost-dev (scripts/setup)")
  endif()
  # --web-config: the file read with yaml-cpp, TLS from OpenSSL, passwords
  # checked by libxcrypt's crypt_r. The Linux build only.
  find_package(OpenSSL REQUIRED)
  find_package(yaml-cpp REQUIRED)
  find_library(DOSILINK_CRYPT crypt REQUIRED)
  add_library(dosilink_web_access STATIC ${dir}/web_config.cpp ${dir}/web_auth.cpp)
  target_link_libraries(dosilink_web_access PUBLIC dosilink_present yaml-cpp OpenSSL::Crypto ${DOSILINK_CRYPT})
  target_link_libraries(dosilink_live PUBLIC dosilink_web_access OpenSSL::SSL)
endif()
target_link_libraries(dosilink_live PUBLIC dosilink_session dosilink_chart dosilink_metrics
  dosilink_diary dosilink_present dosilink_platform Threads::Threads)
