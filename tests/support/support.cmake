# The core's events (session_events.h, diary_hooks.h) for programs without a
# front end: a no-op set for tools and benchmarks, and a recording set for
# tests, which shows what the core told its front end and in which order.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_events_noop STATIC
  ${dir}/events_noop_session.cpp
  ${dir}/events_noop_diary.cpp)
add_library(dosilink_events_recording STATIC
  ${dir}/events_recording_session.cpp
  ${dir}/events_recording_diary.cpp)
target_include_directories(dosilink_events_recording PUBLIC ${dir})
target_link_libraries(dosilink_events_recording PUBLIC dosilink_link Threads::Threads)
