# dosilink_diary: the diary's format and row writer, its shared state, the
# file management and the three triggers, the recorder, the block scan, the
# reader and the CSV export of its records. Its hooks
# into the front end (diary_hooks.h) come from the program's events.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_diary STATIC
  ${dir}/diary_append.cpp
  ${dir}/diary_cell_text.cpp
  ${dir}/diary_csv.cpp
  ${dir}/diary_file.cpp
  ${dir}/diary_format.cpp
  ${dir}/diary_reader.cpp
  ${dir}/diary_reader_file.cpp
  ${dir}/diary_record_row.cpp
  ${dir}/diary_scan.cpp
  ${dir}/diary_state.cpp
  ${dir}/diary_tail.cpp
  ${dir}/recorder.cpp)
target_link_libraries(dosilink_diary PUBLIC dosilink_present dosilink_link dosilink_platform
  Threads::Threads ${DOSILINK_FRONT_END_EVENTS})
