# dosilink_watch: `dosilink-cli watch`, the console's front end of the
# session: its loop, its side of the core's events, the discovery, the
# signals and the outputs. The /metrics server (native only) is a module of
# its own, dosilink-cli-metrics.so, loaded by metrics_loader_posix.cpp only
# when --metrics is given; Windows has none and refuses --metrics.
set(dir ${CMAKE_CURRENT_LIST_DIR})

# The metrics' pure parts: the listen address and the page. Natively
# position-independent and hidden, for the module.
add_library(dosilink_metrics STATIC
  ${dir}/metrics_listen.cpp
  ${dir}/metrics_page.cpp)
target_link_libraries(dosilink_metrics PUBLIC dosilink_present)
if(NOT WIN32)
  set_target_properties(dosilink_metrics PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden)
endif()

add_library(dosilink_watch STATIC
  ${dir}/console_events.cpp
  ${dir}/watch.cpp
  ${dir}/watch_csv.cpp
  ${dir}/watch_duration.cpp
  ${dir}/watch_output.cpp)
if(WIN32)
  target_sources(dosilink_watch PRIVATE
    ${dir}/discover_win.cpp
    ${dir}/metrics_server_win.cpp
    ${dir}/signals_win.cpp)
else()
  target_sources(dosilink_watch PRIVATE
    ${dir}/discover_posix.cpp
    ${dir}/metrics_loader_posix.cpp
    ${dir}/signals_posix.cpp)
endif()
target_link_libraries(dosilink_watch PUBLIC dosilink_session dosilink_metrics dosilink_cli_common
  dosilink_diary dosilink_link dosilink_platform dosilink_cli11 Threads::Threads)
if(NOT WIN32)
  target_link_libraries(dosilink_watch PUBLIC ${CMAKE_DL_LIBS})

  # The HTTP server: the module's insides, and what the metrics tests link.
  # Debian's cpp-httplib is a compiled library.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DOSILINK_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(dosilink_metrics_server STATIC ${dir}/metrics_server_posix.cpp)
  set_target_properties(dosilink_metrics_server PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(dosilink_metrics_server PUBLIC dosilink_metrics PkgConfig::DOSILINK_HTTPLIB
    Threads::Threads)

  add_library(dosilink-cli-metrics MODULE ${dir}/metrics_module_posix.cpp)
  set_target_properties(dosilink-cli-metrics PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_link_libraries(dosilink-cli-metrics PRIVATE dosilink_metrics_server)
endif()
