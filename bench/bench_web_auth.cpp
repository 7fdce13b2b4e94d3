// The cost of a password check: the first one (bcrypt through crypt_r, at
// the cost htpasswd -B and Python's bcrypt use by default, 10, and at 12)
// against one answered from the kept successes.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "live/web_auth.h"

namespace {

// "correct horse battery" at cost 10 and 12 (Python's bcrypt).
const char* const HASHES[] = {
    "$2b$10$Q9w7cOU11GMzu6BCqfOKKeGf.a2HHcqvHpv/w8U5V80jgQEQynztG",
    "$2b$12$E1TuSzxLAbLarLHX56BXzu9ThZHMlMaM7IvUgSbPKBLe2IL23iWv6",
};
const std::string_view HEADER = "Basic c3RhdGlvbjpjb3JyZWN0IGhvcnNlIGJhdHRlcnk=";  // station:correct horse battery

void first_check(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> users = {{"station", HASHES[state.range(0)]}};
    for (auto _ : state) {
        web_auth_forget();
        if (web_auth_check(users, &HEADER) != WEB_AUTH_OK) state.SkipWithError("the password was refused");
    }
}
BENCHMARK(first_check)->Arg(0)->Arg(1)->ArgName("cost10_or_12")->Unit(benchmark::kMillisecond);

void kept_check(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> users = {{"station", HASHES[0]}};
    web_auth_forget();
    web_auth_check(users, &HEADER);
    for (auto _ : state)
        if (web_auth_check(users, &HEADER) != WEB_AUTH_OK) state.SkipWithError("the password was refused");
}
BENCHMARK(kept_check)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
