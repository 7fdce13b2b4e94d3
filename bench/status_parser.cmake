# Benchmark of the status block parser against a plain scan of the block.
find_package(benchmark REQUIRED)
add_executable(bench_status_parser bench/bench_status_parser.cpp)
target_link_libraries(bench_status_parser PRIVATE dosilink_link benchmark::benchmark)
add_test(NAME bench_status_parser COMMAND bench_status_parser --benchmark_min_time=0.05)
set_tests_properties(bench_status_parser PROPERTIES LABELS bench)
