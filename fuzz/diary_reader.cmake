# libFuzzer run of the streaming diary reader (clang, ASan, UBSan), seeded
# with diaries the program's own writer made (the committed CLI fixtures).
# The fuzz build compiles the libraries with the fuzzer's coverage.
add_executable(fuzz_diary_reader fuzz/fuzz_diary_reader.cpp)
target_link_options(fuzz_diary_reader PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_diary_reader PRIVATE dosilink_diary Threads::Threads)

set(FUZZ_DIARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz-diary-reader-run)
set(FUZZ_DIARY_CORPUS ${FUZZ_DIARY_DIR}/corpus)
file(MAKE_DIRECTORY ${FUZZ_DIARY_CORPUS})
file(GLOB FUZZ_DIARY_SEEDS ${PROJECT_SOURCE_DIR}/tests/cli/diary/*.html)
file(COPY ${FUZZ_DIARY_SEEDS} DESTINATION ${FUZZ_DIARY_CORPUS})

add_test(NAME fuzz_diary_reader
  COMMAND fuzz_diary_reader -max_total_time=60 -max_len=8192 -print_final_stats=1 -verbosity=0
          -artifact_prefix=${FUZZ_DIARY_DIR}/ ${FUZZ_DIARY_CORPUS}
  WORKING_DIRECTORY ${FUZZ_DIARY_DIR})
set_tests_properties(fuzz_diary_reader PROPERTIES LABELS fuzz TIMEOUT 300)
