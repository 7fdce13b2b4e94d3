// Speed of parse_status_block on a full block as an instrument sends it,
// beside a plain scan of the same 512 bytes (counting commas), so the ratio
// of the two can be read. Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "link/status_parser.h"

namespace {

// All 37 keys, values with the digits the instrument prints, then zeros.
std::vector<uint8_t> realistic_block() {
    static const char text[] =
        "A100.00,B200.00,C0.30,D100.00,F1.2500000,G0.8500000,L0,M2101234,O1,P50.000000,Q1,R2,S1,"
        "T0.01200000,U0.10000000,V0.01000000,W0.00100000,X0.00010000,YV2.15 (03.2021),a3600.0000,"
        "b1.2345678,c15.6250000,d0.1234567,e3.4500000,f0.5000000,g12.345678,k17,l0,p25.000000,q0,"
        "s0.0000000,t12,34,56,u26,12,22,v19,03,21,x0.0000000,y3,Z";
    static_assert(sizeof text - 1 < STATUS_BLOCK_SIZE);
    std::vector<uint8_t> block(STATUS_BLOCK_SIZE, 0);
    std::memcpy(block.data(), text, sizeof text - 1);
    return block;
}

void BM_parse_status_block(benchmark::State& state) {
    std::vector<uint8_t> block = realistic_block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        bool ended = parse_status_block(block.data());
        benchmark::DoNotOptimize(ended);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * STATUS_BLOCK_SIZE);
}
BENCHMARK(BM_parse_status_block);

void BM_scan_block_for_commas(benchmark::State& state) {
    std::vector<uint8_t> block = realistic_block();
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.data());
        int commas = 0;
        for (int i = 0; i < STATUS_BLOCK_SIZE; ++i) commas += block[i] == ',';
        benchmark::DoNotOptimize(commas);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * STATUS_BLOCK_SIZE);
}
BENCHMARK(BM_scan_block_for_commas);

}  // namespace

BENCHMARK_MAIN();
