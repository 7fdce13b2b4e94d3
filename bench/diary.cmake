# Diary benchmarks (label bench): appends at two diary sizes, record counting,
# choosing a 1 GiB diary (time and peak memory).
find_package(benchmark REQUIRED)
add_executable(bench_diary ${PROJECT_SOURCE_DIR}/bench/bench_diary.cpp)
target_link_libraries(bench_diary PRIVATE diary_big dosilink_diary benchmark::benchmark)
dosilink_events(bench_diary dosilink_events_noop)
add_test(NAME bench_diary COMMAND bench_diary --benchmark_min_time=0.2)
set_tests_properties(bench_diary PROPERTIES LABELS bench)
