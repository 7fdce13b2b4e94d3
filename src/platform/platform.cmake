# dosilink_platform: the thin layer under the core and the front ends, one
# header per concern. The Windows build has the Win32 calls; native builds
# the POSIX ones (tests that script the drive put their own versions in
# front). A program takes only the files it calls into.
set(dir ${CMAKE_CURRENT_LIST_DIR})
if(WIN32)
  add_library(dosilink_platform STATIC
    ${dir}/block_io_win.cpp
    ${dir}/cli_file_win.cpp
    ${dir}/diary_io_win.cpp
    ${dir}/discover_win.cpp
    ${dir}/http_socket_win.cpp
    ${dir}/local_time_win.cpp
    ${dir}/print_io_win.cpp
    ${dir}/progress_terminal_win.cpp
    ${dir}/service_manager_win.cpp
    ${dir}/signals_win.cpp
    ${dir}/stream_seek_win.cpp
    ${dir}/table_scan_win.cpp)
  target_link_libraries(dosilink_platform PUBLIC ws2_32 mswsock advapi32)
else()
  add_library(dosilink_platform STATIC
    ${dir}/block_io_posix.cpp
    ${dir}/cli_file_posix.cpp
    ${dir}/diary_io_posix.cpp
    ${dir}/discover_posix.cpp
    ${dir}/http_socket_posix.cpp
    ${dir}/local_time_posix.cpp
    ${dir}/print_io_posix.cpp
    ${dir}/progress_terminal_posix.cpp
    ${dir}/service_manager_posix.cpp
    ${dir}/signals_posix.cpp
    ${dir}/stream_seek_posix.cpp
    ${dir}/table_scan_posix.cpp)
endif()
target_link_libraries(dosilink_platform PUBLIC Threads::Threads)
