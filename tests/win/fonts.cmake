# The Wine bench's own fonts: inside a bench prefix Wine offers only the
# families of the font folders scripts/setup installs (and Wine's own), even
# when the caller's fontconfig, ~/.fonts and ~/.local/share/fonts hold more.
add_executable(font_families ${PROJECT_SOURCE_DIR}/tests/win/font_families_win.cpp)
target_link_libraries(font_families PRIVATE gdi32 user32)
add_test(NAME win_bench_fonts
  COMMAND ${PROJECT_SOURCE_DIR}/tests/win/with_display.sh
          ${PROJECT_SOURCE_DIR}/tests/win/bench_fonts.sh ${CMAKE_BINARY_DIR}/wine-template
          $<TARGET_FILE:font_families> ${CMAKE_CURRENT_BINARY_DIR}/bench-fonts)
