# dosilink_session: the run of one connection that both front ends use: the
# start, the tick with the refresh's own part, the device title, the end.
# Its events (session_events.h) come from the program's front end.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_session STATIC
  ${dir}/connection.cpp
  ${dir}/refresh.cpp)
target_link_libraries(dosilink_session PUBLIC dosilink_diary dosilink_present dosilink_link
  Threads::Threads ${DOSILINK_FRONT_END_EVENTS})
