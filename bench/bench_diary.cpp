// Diary benchmarks: an append costs the same at any diary size (it writes at
// the footer only), counting the records of a large diary against a plain
// memmem scan of the same bytes, and choosing a 1 GiB diary (time and peak
// memory: the file is scanned in blocks, never held whole). Printed, never
// asserted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary_big.h"
#include "link/device_status.h"

// A diary of `rows` Gamma records, every fifth one red (about 100 bytes a row).
static std::string make_diary(int rows) {
    std::string text = format_header_block(1) + format_column_row(1) + format_description_row("bench instrument");
    text.reserve(text.size() + static_cast<size_t>(rows) * 112 + 64);
    RecordValues v{};
    v.mode = 1;
    v.language = 1;
    v.stat_error = 12;
    v.time = {2026, 12, 22, 4, 5, 6};
    for (int i = 1; i <= rows; ++i) {
        v.dose_rate = 0.1 * (i % 5000);
        v.over_threshold = i % 5 == 0;
        text += format_record_row(i, v);
    }
    text += diary_footer();
    return text;
}

static void BM_Append(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::string path = "bench-diary-" + std::to_string(rows) + ".html";
    {
        std::string text = make_diary(rows);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    }
    {
        std::lock_guard<std::mutex> lock(status_lock);
        device_status.mode = 1;
        device_status.language = 1;
        device_status.dose_rate = 150;
        device_status.stat_error = 12;
    }
    if (diary_open_chosen(path.c_str(), "bench instrument") != DIARY_OPENED) {
        state.SkipWithError("cannot open the diary");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(write_record_now());
    state.counters["rows"] = rows;
    close_diary();
    std::remove(path.c_str());
}
BENCHMARK(BM_Append)->Arg(10)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// About 100 MB of diary text.
static const std::string& large_diary() {
    static const std::string text = make_diary(780000);
    return text;
}

static void BM_CountRecordRows(benchmark::State& state) {
    const std::string& text = large_diary();
    int count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(count = count_record_rows(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["rows"] = count;
}
BENCHMARK(BM_CountRecordRows)->Unit(benchmark::kMillisecond);

// The same count by glibc's memmem: each "<tr " found, then the opener checked.
static void BM_MemmemScan(benchmark::State& state) {
    const std::string& text = large_diary();
    int count = 0;
    for (auto _ : state) {
        count = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (const char* hit = static_cast<const char*>(memmem(p, size_t(end - p), "<tr ", 4))) {
            std::string_view rest(hit, size_t(end - hit));
            if (rest.starts_with("<tr align = center>") || rest.starts_with("<tr style=\"color: #FF0000\">")) ++count;
            p = hit + 4;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["rows"] = count;
}
BENCHMARK(BM_MemmemScan)->Unit(benchmark::kMillisecond);

// A figure of /proc/self/status in MiB ("VmHWM", "VmRSS"), 0 when unknown.
static double status_mib(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double kib = 0;
    size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') kib = std::atof(line + n + 1);
    std::fclose(f);
    return kib / 1024;
}

// Choosing a diary of 1 GiB: the whole check, count and description look.
// The peak is the process's high-water mark, reset just before the choices
// (writing 5 to clear_refs), so it is what choosing needs beyond the rest.
static void BM_ChooseGibibyteDiary(benchmark::State& state) {
    std::string path = "bench-diary-1gib.html";
    int rows = 0;
    if (diary_big_write(path, uint64_t(1) << 30, "bench instrument", &rows) != 0) {
        std::remove(path.c_str());
        state.SkipWithError("no room for a 1 GiB diary");
        return;
    }
    double rss_before = status_mib("VmRSS");
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    int count = 0;
    for (auto _ : state) {
        if (diary_open_chosen(path.c_str(), "bench instrument") != DIARY_OPENED) {
            state.SkipWithError("the diary was refused");
            break;
        }
        count = diary_file.record_count;
    }
    state.counters["rows"] = count == rows ? count : -1;
    state.counters["GiB"] = double(std::filesystem::file_size(path)) / double(1ull << 30);
    state.counters["rss_before_MiB"] = rss_before;
    state.counters["peak_rss_MiB"] = status_mib("VmHWM");
    close_diary();
    std::remove(path.c_str());
}
BENCHMARK(BM_ChooseGibibyteDiary)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
