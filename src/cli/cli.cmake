# dosilink-cli: the companion console program, on the same core libraries as
# dosilink.exe. Sources: src/cli/*.cpp, less the other platform's files
# (*_win.cpp only in the Windows build, *_posix.cpp only natively), and
# watch's HTTP server and live page from src/cli/watch/ (live.cmake).
file(GLOB DOSILINK_CLI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/cli/*.cpp)
if(WIN32)
  list(FILTER DOSILINK_CLI_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
  # CLI11 is header-only: the mingw build sees it through a build-tree
  # include folder that holds only it, not through the host's /usr/include.
  set(DOSILINK_CLI11_INCLUDE ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${DOSILINK_CLI11_INCLUDE})
  file(CREATE_LINK /usr/include/CLI ${DOSILINK_CLI11_INCLUDE}/CLI SYMBOLIC)
else()
  list(FILTER DOSILINK_CLI_SOURCES EXCLUDE REGEX "_win\\.cpp$")
  find_package(CLI11 CONFIG QUIET)
  set(DOSILINK_CLI11_INCLUDE /usr/include)
endif()
include(${PROJECT_SOURCE_DIR}/src/cli/watch/live.cmake)
add_executable(dosilink-cli ${DOSILINK_CLI_SOURCES})
target_include_directories(dosilink-cli PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(dosilink-cli SYSTEM PRIVATE ${DOSILINK_CLI11_INCLUDE})
target_link_libraries(dosilink-cli PRIVATE dosilink_live dosilink_core dosilink_platform)
dosilink_ship(dosilink-cli)
