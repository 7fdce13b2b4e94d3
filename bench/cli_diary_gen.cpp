// Writes a diary with the program's own row writer, for the chart/report
// tests and the diary benchmark: mixed modes, rows in both languages, a
// share of red rows, an instrument change and a few pauses in recording.
//   cli_diary_gen OUT.html ROWS [RED_PERCENT=3] [LANGUAGE=0|1|mixed] [SEED=1]
// Deterministic for given arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/civil_time.h"
#include "diary/diary_format.h"

static uint64_t state = 1;
static uint64_t next_random() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
}
static double uniform() { return static_cast<double>(next_random() >> 11) / 9007199254740992.0; }

static void advance(plat::LocalTime* t, int seconds) {
    t->second += seconds;
    while (t->second >= 60) { t->second -= 60; ++t->minute; }
    while (t->minute >= 60) { t->minute -= 60; ++t->hour; }
    while (t->hour >= 24) {
        t->hour -= 24;
        ++t->day;
        if (t->day > civil_days_in_month(t->year, t->month)) {
            t->day = 1;
            if (++t->month > 12) { t->month = 1; ++t->year; }
        }
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cli_diary_gen OUT.html ROWS [RED_PERCENT] [0|1|mixed] [SEED]\n");
        return 2;
    }
    long rows = std::atol(argv[2]);
    double red_share = argc > 3 ? std::atof(argv[3]) / 100 : 0.03;
    const char* lang_arg = argc > 4 ? argv[4] : "mixed";
    bool mixed = std::strcmp(lang_arg, "mixed") == 0;
    int head_language = mixed ? 0 : std::atoi(lang_arg);
    state = argc > 5 ? std::strtoull(argv[5], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1 : 1;
    FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    std::string head = format_header_block(head_language) + format_column_row(head_language) +
                       format_description_row("DKS-TEST <1> No. 00123 2025-03 v1.07 & \"co\"");
    std::fwrite(head.data(), 1, head.size(), f);

    plat::LocalTime t{2026, 1, 1, 0, 0, 0};
    RecordValues v{};
    v.device_type = 9;
    double dose = 0;
    for (long i = 0; i < rows; ++i) {
        if (i > 0 && i % 250000 == 0) {
            std::string d = format_description_row("DKS-TEST No. " + std::to_string(124 + i / 250000) +
                                                   " v1.08");
            std::fwrite(d.data(), 1, d.size(), f);
        }
        // Every 100000 rows the recording pauses for six hours.
        advance(&t, i > 0 && i % 100000 == 0 ? 6 * 3600 : 2);
        v.time = t;
        v.language = mixed ? static_cast<int>((i / 50000) % 2) : head_language;
        double pick = uniform();
        v.mode = pick < 0.6 ? 1 : pick < 0.75 ? 0 : pick < 0.85 ? 2 : pick < 0.93 ? 3 : 4;
        v.over_threshold = uniform() < red_share;
        double level = v.over_threshold ? 8 + 40 * uniform() : 1;
        // A slow daily swing with noise, and now and then a burst.
        double swing = 1 + 0.3 * ((i % 43200) / 43200.0);
        v.dose_rate = 0.12 * swing * level * (0.8 + 0.4 * uniform());
        if (i % 77777 == 5000) v.dose_rate = 2500000;  // into Sv/h after ranging
        dose += v.dose_rate * 2 / 3600;
        v.dose = dose;
        v.dose_time = 2.0 * static_cast<double>(i);
        v.count_rate = 15 * swing * level * (0.8 + 0.4 * uniform());
        v.alpha_flux = 3 * level * uniform();
        v.beta_flux = 40 * level * (0.5 + uniform());
        v.stat_error = 5 + 30 * uniform();
        std::string row = format_record_row(static_cast<int>(i + 1), v);
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::string_view footer = diary_footer();
    std::fwrite(footer.data(), 1, footer.size(), f);
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
