# libFuzzer runs of what watch's HTTP server reads from a client before it
# answers (the request head, with its Authorization header) and of the
# Basic authentication decoding alone. Corpora in the build tree, seeded
# with requests as browsers and Prometheus send them.
foreach(target http_request web_auth)
  if(target STREQUAL http_request)
    add_executable(fuzz_${target} fuzz/fuzz_${target}.cpp src/live/http_rules.cpp)
  else()
    add_executable(fuzz_${target} fuzz/fuzz_${target}.cpp)
  endif()
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${target} PRIVATE dosilink_web_access dosilink_metrics Threads::Threads)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz-${target}-run)
  file(MAKE_DIRECTORY ${dir}/corpus)
  add_test(NAME fuzz_${target}
    COMMAND fuzz_${target} -max_total_time=30 -max_len=8192 -print_final_stats=1 -verbosity=0
            -artifact_prefix=${dir}/ ${dir}/corpus
    WORKING_DIRECTORY ${dir})
  set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzz-http_request-run/corpus/seed_scrape
  "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9731\r\nAuthorization: Basic c3RhdGlvbjpzZWNyZXQ=\r\n"
  "Accept: text/plain;version=0.0.4\r\nUser-Agent: Prometheus/2.42.0\r\n\r\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzz-http_request-run/corpus/seed_history
  "GET /api/history?since=2026-12-25T03%3A10%3A00 HTTP/1.1\r\nHost: localhost\r\n"
  "Authorization: basic w7Z6OnB3\r\nCookie: a=b\r\n\r\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzz-web_auth-run/corpus/seed_basic "Basic c3RhdGlvbjpzZWNyZXQ=")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzz-web_auth-run/corpus/seed_utf8 "  bAsIc w7Z6OnB3  ")
