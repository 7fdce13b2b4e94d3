# dosilink_link: the status block and DeviceStatus, the drive link, the
# command catalogue and the poller.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_link STATIC
  ${dir}/command_block.cpp
  ${dir}/commands.cpp
  ${dir}/device_status.cpp
  ${dir}/drive_link.cpp
  ${dir}/poller.cpp
  ${dir}/session_flags.cpp
  ${dir}/status_parser.cpp)
target_link_libraries(dosilink_link PUBLIC dosilink_platform Threads::Threads)
