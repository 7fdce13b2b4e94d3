# diary csv / check / plot / report on a 1,000,000-row diary against wc -l
# and pandas' read_html: times, ratios and peak memory (label bench; printed,
# never asserted). cli_diary_gen comes from tests/unit/cli_chart.cmake.
add_executable(cli_diary_peak ${PROJECT_SOURCE_DIR}/bench/cli_diary_peak.cpp)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME bench_cli_diary COMMAND ${Python3_EXECUTABLE}
    ${PROJECT_SOURCE_DIR}/bench/cli_diary_measure.py
    $<TARGET_FILE:dosilink-cli> $<TARGET_FILE:cli_diary_gen> $<TARGET_FILE:cli_diary_peak>
    ${CMAKE_CURRENT_BINARY_DIR}/bench-cli-diary)
  set_tests_properties(bench_cli_diary PROPERTIES LABELS bench TIMEOUT 900)
endif()
