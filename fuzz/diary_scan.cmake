# libFuzzer run of the chosen-file check (clang, ASan, UBSan): the scan and
# the diary texts, from the diary library the fuzz build compiles with the
# fuzzer's coverage. The seeds are a few diaries written by the program's
# own writer (diary_seeds, run as the fixture before the fuzz run), with the
# diary's markers as a dictionary.
add_executable(fuzz_diary_scan fuzz/fuzz_diary_scan.cpp)
target_link_options(fuzz_diary_scan PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_diary_scan PRIVATE dosilink_diary Threads::Threads)

add_executable(diary_seeds fuzz/diary_seeds.cpp)
target_link_libraries(diary_seeds PRIVATE dosilink_diary)

set(FUZZ_DIARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz-diary-scan-run)
set(FUZZ_DIARY_CORPUS ${FUZZ_DIARY_DIR}/corpus)
file(MAKE_DIRECTORY ${FUZZ_DIARY_CORPUS})
file(WRITE ${FUZZ_DIARY_DIR}/diary.dict
  "footer=\"</table></body></html>\"\n"
  "table_end=\"</table>\"\n"
  "opener=\"<tr align = center>\"\n"
  "opener_red=\"<tr style=\\\"color: #FF0000\\\">\"\n"
  "paragraph=\"<p>\"\n"
  "row_end=\"</td></tr>\"\n")

add_test(NAME fuzz_diary_scan_seeds COMMAND diary_seeds ${FUZZ_DIARY_CORPUS})
set_tests_properties(fuzz_diary_scan_seeds PROPERTIES LABELS fuzz FIXTURES_SETUP diary_scan_seeds)
add_test(NAME fuzz_diary_scan
  COMMAND fuzz_diary_scan -max_total_time=60 -max_len=8192 -print_final_stats=1 -verbosity=0
          -dict=${FUZZ_DIARY_DIR}/diary.dict -artifact_prefix=${FUZZ_DIARY_DIR}/ ${FUZZ_DIARY_CORPUS}
  WORKING_DIRECTORY ${FUZZ_DIARY_DIR})
set_tests_properties(fuzz_diary_scan PROPERTIES LABELS fuzz TIMEOUT 300 FIXTURES_REQUIRED diary_scan_seeds)
