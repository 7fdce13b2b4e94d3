# dosilink-cli: the companion console program, the second front end beside
# the window. main.cpp and what both its halves share (the CSV of a diary
# record) live here; the diary's subcommands in cli/diary/, watch in
# cli/watch/, each a library of its own.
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

# The CSV lines of diary records: `diary csv` and `watch --csv` write the same.
add_library(dosilink_cli_common STATIC ${CMAKE_CURRENT_LIST_DIR}/diary_csv.cpp)
target_link_libraries(dosilink_cli_common PUBLIC dosilink_diary)

include(${CMAKE_CURRENT_LIST_DIR}/diary/cli_diary.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/watch/watch.cmake)

add_executable(dosilink-cli ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(dosilink-cli PRIVATE dosilink_cli_diary dosilink_watch dosilink_cli11)
dosilink_events(dosilink-cli dosilink_watch)
dosilink_ship(dosilink-cli)
