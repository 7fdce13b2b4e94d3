# dosilink-cli: the companion console program, on the same core libraries as
# dosilink.exe. Sources: src/cli/*.cpp, less the other platform's files
# (*_win.cpp only in the Windows build, *_posix.cpp only natively).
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
  # The /metrics server lives in a module of its own, loaded by
  # metrics_loader_posix.cpp only when --metrics is given.
  list(FILTER DOSILINK_CLI_SOURCES EXCLUDE REGEX "metrics_(server|module)_posix\\.cpp$")
  find_package(CLI11 CONFIG QUIET)
  set(DOSILINK_CLI11_INCLUDE /usr/include)
  # Debian's cpp-httplib is a compiled library (watch's /metrics server);
  # the Windows build has none and refuses --metrics.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DOSILINK_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
add_executable(dosilink-cli ${DOSILINK_CLI_SOURCES})
target_include_directories(dosilink-cli PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_include_directories(dosilink-cli SYSTEM PRIVATE ${DOSILINK_CLI11_INCLUDE})
target_link_libraries(dosilink-cli PRIVATE dosilink_core dosilink_platform)
if(NOT WIN32)
  target_link_libraries(dosilink-cli PRIVATE ${CMAKE_DL_LIBS})
  add_library(dosilink-cli-metrics MODULE ${PROJECT_SOURCE_DIR}/src/cli/metrics_module_posix.cpp
    ${PROJECT_SOURCE_DIR}/src/cli/metrics_server_posix.cpp ${PROJECT_SOURCE_DIR}/src/cli/metrics_page.cpp
    ${PROJECT_SOURCE_DIR}/src/present/cp1251_utf8.cpp)
  set_target_properties(dosilink-cli-metrics PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(dosilink-cli-metrics PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(dosilink-cli-metrics PRIVATE PkgConfig::DOSILINK_HTTPLIB Threads::Threads)
  # Built with the program, so the program never runs without it.
  add_dependencies(dosilink-cli dosilink-cli-metrics)
endif()
dosilink_ship(dosilink-cli)
