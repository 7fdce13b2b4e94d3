# dosilink_service: `dosilink-cli service` and the Windows service that runs
# watch. The command line's quoting and the service's log are portable (and
# tested natively); the service manager's calls are platform/'s, the running
# service a Windows file here; the Linux build only says that `service` is
# Windows'.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_service_core STATIC
  ${dir}/service_command_line.cpp
  ${dir}/service_log.cpp)

add_library(dosilink_service STATIC ${dir}/service_cmd.cpp)
if(WIN32)
  # The event log's message table, built into dosilink-cli.exe, which the
  # event source names as its message file.
  find_program(DOSILINK_WINDMC NAMES x86_64-w64-mingw32-windmc REQUIRED)
  set(DOSILINK_SERVICE_MESSAGES ${CMAKE_BINARY_DIR}/generated/cli/service)
  file(MAKE_DIRECTORY ${DOSILINK_SERVICE_MESSAGES})
  add_custom_command(
    OUTPUT ${DOSILINK_SERVICE_MESSAGES}/service_messages.h ${DOSILINK_SERVICE_MESSAGES}/service_messages.rc
    COMMAND ${DOSILINK_WINDMC} -h ${DOSILINK_SERVICE_MESSAGES} -r ${DOSILINK_SERVICE_MESSAGES} ${dir}/service_messages.mc
    DEPENDS ${dir}/service_messages.mc
    COMMENT "Building the event log's message table"
    VERBATIM)
  add_custom_target(dosilink_service_messages DEPENDS ${DOSILINK_SERVICE_MESSAGES}/service_messages.h)
  target_sources(dosilink_service PRIVATE ${dir}/service_main_win.cpp
    ${DOSILINK_SERVICE_MESSAGES}/service_messages.h)
  add_dependencies(dosilink_service dosilink_service_messages)
else()
  target_sources(dosilink_service PRIVATE ${dir}/service_posix.cpp)
endif()
target_include_directories(dosilink_service PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(dosilink_service PUBLIC dosilink_service_core dosilink_watch dosilink_platform dosilink_cli_usage
  dosilink_cli11)
