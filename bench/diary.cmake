# Diary benchmarks (label bench): appends at two diary sizes, record counting,
# choosing a 1 GiB diary (time and peak memory).
find_package(benchmark REQUIRED)
add_executable(bench_diary ${PROJECT_SOURCE_DIR}/bench/bench_diary.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/diary_big.cpp)
target_include_directories(bench_diary PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
target_link_libraries(bench_diary PRIVATE dosilink_core dosilink_platform benchmark::benchmark)
add_test(NAME bench_diary COMMAND bench_diary --benchmark_min_time=0.2)
set_tests_properties(bench_diary PROPERTIES LABELS bench)
