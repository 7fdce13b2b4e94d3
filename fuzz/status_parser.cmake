# libFuzzer run of the status block parser (clang, ASan, UBSan), from the
# link library the fuzz build compiles with the fuzzer's coverage. The
# corpus lives in the build tree, seeded with a few blocks as an instrument
# sends them.
add_executable(fuzz_status_parser fuzz/fuzz_status_parser.cpp)
target_link_options(fuzz_status_parser PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_status_parser PRIVATE dosilink_link Threads::Threads)

set(FUZZ_STATUS_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz-status-parser-run)
set(FUZZ_STATUS_CORPUS ${FUZZ_STATUS_DIR}/corpus)
file(MAKE_DIRECTORY ${FUZZ_STATUS_CORPUS})
file(WRITE ${FUZZ_STATUS_CORPUS}/seed_full_block
  "A100.00,B200.00,C0.30,D100.00,F1.2500000,G0.8500000,L0,M2101234,O1,P50.000000,Q1,R2,S1,"
  "T0.01200000,U0.10000000,V0.01000000,W0.00100000,X0.00010000,YV2.15 (03.2021),a3600.0000,"
  "b1.2345678,c15.6250000,d0.1234567,e3.4500000,f0.5000000,g12.345678,k17,l0,p25.000000,q0,"
  "s0.0000000,t12,34,56,u26,12,22,v19,03,21,x0.0000000,y3,Z")
file(WRITE ${FUZZ_STATUS_CORPUS}/seed_short_block "S2,Q0,c0.1800000,d0.1100000,g35.0,t23,59,59,u99,12,31,Z")
file(WRITE ${FUZZ_STATUS_CORPUS}/seed_overlong
  "Y0123456789012345678901234567890123456789ABCDEFc1.00000000000000000000000000000000000000e5,v1,2")

add_test(NAME fuzz_status_parser
  COMMAND fuzz_status_parser -max_total_time=60 -max_len=512 -print_final_stats=1 -verbosity=0
          -artifact_prefix=${FUZZ_STATUS_DIR}/ ${FUZZ_STATUS_CORPUS}
  WORKING_DIRECTORY ${FUZZ_STATUS_DIR})
set_tests_properties(fuzz_status_parser PROPERTIES LABELS fuzz TIMEOUT 300)
