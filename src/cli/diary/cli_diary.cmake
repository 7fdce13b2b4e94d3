# dosilink_cli_diary: `dosilink-cli diary` and its subcommands (csv, plot,
# report, check, repair, sample), with the progress line, the record filters
# and the input and output files they share; the charts and the report's
# figures and texts are chart/'s.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_cli_diary STATIC
  ${dir}/chart_input.cpp
  ${dir}/diary.cpp
  ${dir}/diary_check.cpp
  ${dir}/diary_csv_cmd.cpp
  ${dir}/diary_input.cpp
  ${dir}/diary_output.cpp
  ${dir}/diary_plot.cpp
  ${dir}/diary_repair.cpp
  ${dir}/diary_report.cpp
  ${dir}/diary_sample.cpp
  ${dir}/diary_verdict.cpp
  ${dir}/progress.cpp
  ${dir}/record_filter.cpp)
if(NOT WIN32)
  target_link_libraries(dosilink_cli_diary PUBLIC Threads::Threads)
endif()
# sample describes its instrument as the window does (session's device title).
target_link_libraries(dosilink_cli_diary PUBLIC dosilink_chart dosilink_diary dosilink_session
  dosilink_platform dosilink_cli_usage dosilink_cli11)
