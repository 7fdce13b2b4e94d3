# dosilink_watch: `dosilink-cli watch`, the console's front end of the
# session: its loop, its side of the core's events and its outputs; it
# starts live/'s HTTP server for --listen and hands it the refresh's
# samples. The discovery, the signals and the socket options are platform/'s.
set(dir ${CMAKE_CURRENT_LIST_DIR})

add_library(dosilink_watch STATIC
  ${dir}/console_events.cpp
  ${dir}/watch.cpp
  ${dir}/watch_csv.cpp
  ${dir}/watch_duration.cpp
  ${dir}/watch_output.cpp
  ${dir}/watch_print.cpp
  ${dir}/live_feed.cpp)
target_link_libraries(dosilink_watch PUBLIC dosilink_live dosilink_session dosilink_chart dosilink_metrics
  dosilink_diary dosilink_link dosilink_platform dosilink_cli_usage dosilink_cli11 Threads::Threads)
