# dosilink-cli: the companion console program, the second front end beside
# the window. main.cpp and the command line's conventions live here; the
# diary's subcommands in cli/diary/, watch in cli/watch/, each a library of
# its own, neither including the other.
if(WIN32)
  # CLI11 is header-only: the mingw build sees it through a build-tree
  # include folder that holds only it, not through the host's /usr/include.
  set(DOSILINK_CLI11_INCLUDE ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${DOSILINK_CLI11_INCLUDE})
  file(CREATE_LINK /usr/include/CLI ${DOSILINK_CLI11_INCLUDE}/CLI SYMBOLIC)
else()
  find_package(CLI11 CONFIG QUIET)
  set(DOSILINK_CLI11_INCLUDE /usr/include)
endif()
add_library(dosilink_cli11 INTERFACE)
target_include_directories(dosilink_cli11 SYSTEM INTERFACE ${DOSILINK_CLI11_INCLUDE})

# The version dosilink-cli tells: the project's and the commit the build was
# configured from ("unknown" without git). A commit or a checkout moves the
# files git keeps HEAD in, which configures again; the header is rewritten
# only when the text changes.
set(DOSILINK_COMMIT unknown)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE commit RESULT_VARIABLE commit_rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commit_rc EQUAL 0 AND commit)
    set(DOSILINK_COMMIT ${commit})
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE head_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(ref HEAD ${head_ref})
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${ref}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(ref_file AND EXISTS ${ref_file})
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ref_file})
      endif()
    endforeach()
  endif()
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/cli/cli_version.h CONTENT
"// Made by CMake at configure time: the build's version and commit.
#pragma once
#define DOSILINK_VERSION \"${PROJECT_VERSION}\"
#define DOSILINK_COMMIT \"${DOSILINK_COMMIT}\"
")
# The command line's conventions, shared by main and every subcommand.
add_library(dosilink_cli_usage STATIC ${CMAKE_CURRENT_LIST_DIR}/cli_usage.cpp)
target_include_directories(dosilink_cli_usage PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(dosilink_cli_usage PUBLIC dosilink_cli11)

include(${CMAKE_CURRENT_LIST_DIR}/diary/cli_diary.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/watch/watch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/service/service.cmake)

add_executable(dosilink-cli ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
if(WIN32)
  # The service's event log messages live in the program itself.
  target_sources(dosilink-cli PRIVATE ${DOSILINK_SERVICE_MESSAGES}/service_messages.rc)
  set_source_files_properties(${DOSILINK_SERVICE_MESSAGES}/service_messages.rc PROPERTIES GENERATED TRUE
    OBJECT_DEPENDS ${DOSILINK_SERVICE_MESSAGES}/service_messages.h)
  target_include_directories(dosilink-cli PRIVATE ${DOSILINK_SERVICE_MESSAGES})
endif()
target_link_libraries(dosilink-cli PRIVATE dosilink_cli_diary dosilink_service dosilink_watch dosilink_cli_usage
  dosilink_cli11)
dosilink_events(dosilink-cli dosilink_watch)
dosilink_ship(dosilink-cli)
