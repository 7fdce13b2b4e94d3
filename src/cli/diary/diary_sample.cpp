// `dosilink-cli diary sample OUT.html [--rows N]`: a diary to try the other
// subcommands on without an instrument, written with the window's own head,
// description and row writer. One instrument (the window's description of
// it) set up in Russian; a record a minute in every mode, the mode changed
// every half hour; now and then a rise over the threshold (red rows), and a
// Gamma reading in mSv/h in each language; halfway the recording pauses for
// two hours and goes on in English, after the English description row the
// window adds when the diary is chosen again in the other language. The
// content depends on N alone (integer arithmetic, values on the grid their
// cells print), so every run and both builds write the same bytes.
// Main thread only.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "cli/cli_usage.h"
#include "chart/civil_time.h"
#include "cli/diary/diary_output.h"
#include "diary/diary_format.h"
#include "link/device_status.h"
#include "present/device_title.h"

namespace {

constexpr long SAMPLE_ROWS_MIN = 10;  // every mode in both languages
constexpr long SAMPLE_ROWS_MAX = 1000000;
constexpr long SAMPLE_ROWS_DEFAULT = 2880;  // two days of a record a minute
constexpr int64_t SAMPLE_PERIOD = 60;        // seconds between records
constexpr int64_t SAMPLE_PAUSE = 2 * 3600;   // the break before the English half
constexpr long SAMPLE_MODE_BLOCK = 30;       // records before the mode changes
// The modes in the order the operator steps through them.
constexpr int SAMPLE_MODES[5] = {1, 2, 0, 3, 4};  // Gamma, Dose, Scan, Alpha, Beta
// Thresholds of the sample instrument, in the units of the status.
constexpr long GAMMA_THRESHOLD_CENTI = 30;  // 0.30 µSv/h
constexpr long SCAN_THRESHOLD = 40;         // per second
constexpr long FLUX_THRESHOLD = 25;         // Alpha and Beta, 1/(min·cm²)
constexpr long DOSE_THRESHOLD_CENTI = 500;  // 5.00 µSv

uint64_t state;
uint64_t next_random() {  // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
}
// 0 to n - 1.
long pick(long n) { return static_cast<long>((next_random() >> 11) % static_cast<uint64_t>(n)); }

// The instrument the sample pretends to be, as its status describes it.
DeviceStatus sample_instrument() {
    DeviceStatus s{};
    s.device_type = 9;
    s.serial_number = 1001;
    s.production_date[0] = 15;
    s.production_date[1] = 3;
    s.production_date[2] = 24;
    std::strcpy(s.firmware_version, "1.07");
    return s;
}

std::string sample_description(int language) {
    DeviceStatus s = sample_instrument();
    char title[DEVICE_TITLE_SIZE];
    format_device_title(s, language, title, DEVICE_TITLE_SIZE);
    return title;
}

struct SampleState {
    int64_t now;           // civil_seconds of the next record
    int64_t dose_milli;    // accumulated dose, 0.001 µSv
    int64_t dose_seconds;  // since the dose was cleared
};

// Gamma's dose rate in hundredths of µSv/h: a slow daily swing of the
// background (0.10 to 0.16), noise, and a rise to 0.8 to 1.4 in a burst.
long gamma_centi(int64_t now, bool burst) {
    long minute_of_day = static_cast<long>((now / 60) % 1440);
    long swing = minute_of_day < 720 ? minute_of_day : 1440 - minute_of_day;  // 0..720
    long base = 10 + swing * 6 / 720;
    return burst ? 80 + pick(61) : base - 1 + pick(3);
}

// One record's values; the row's number is written by the caller.
RecordValues sample_values(long row, int language, int mode, bool spike, SampleState* st) {
    // A source nearby for 12 records in every 500.
    bool burst = row % 500 >= 200 && row % 500 < 212;
    long centi = gamma_centi(st->now, burst);
    RecordValues v{};
    v.mode = mode;
    v.language = language;
    v.device_type = 9;
    // Gamma ranges from 999.9 µSv/h on: a spike of 1250 µSv/h is written in mSv/h.
    v.dose_rate = spike ? 1250.0 : static_cast<double>(centi) / 100;
    st->dose_milli += (spike ? 125000 : centi * 10) * SAMPLE_PERIOD / 3600;
    st->dose_seconds += SAMPLE_PERIOD;
    v.dose = static_cast<double>(st->dose_milli / 10) / 100;
    v.dose_time = static_cast<double>(st->dose_seconds);
    long count = burst ? 45 + pick(30) : 8 + pick(7);  // per second
    v.count_rate = static_cast<double>(count);
    v.alpha_flux = static_cast<double>(burst ? 26 + pick(20) : pick(6));
    v.beta_flux = static_cast<double>(burst ? 30 + pick(40) : 4 + pick(12));
    v.stat_error = static_cast<double>(burst ? 4 + pick(6) : 8 + pick(25));
    switch (mode) {
    case 0: v.over_threshold = count > SCAN_THRESHOLD; break;
    case 1: v.over_threshold = spike || centi > GAMMA_THRESHOLD_CENTI; break;
    case 2: v.over_threshold = st->dose_milli / 10 > DOSE_THRESHOLD_CENTI; break;
    case 3: v.over_threshold = v.alpha_flux > FLUX_THRESHOLD; break;
    default: v.over_threshold = v.beta_flux > FLUX_THRESHOLD; break;
    }
    CivilTime c = civil_from_seconds(st->now);
    v.time = plat::LocalTime{static_cast<int>(c.year), c.month, c.day, c.hour, c.minute, c.second};
    st->now += SAMPLE_PERIOD;
    return v;
}

// Output goes out in blocks of about this size.
constexpr size_t OUT_BLOCK = 1u << 20;

void put(CliOutput* out, std::string* block, std::string_view text) {
    block->append(text);
    if (block->size() >= OUT_BLOCK) {
        cli_output_write(out, block->data(), block->size());
        block->clear();
    }
}

// The whole diary of rows records, written to out.
void write_sample(CliOutput* out, long rows) {
    state = 0x9E3779B97F4A7C15ULL;
    SampleState st{civil_seconds(CivilTime{2026, 12, 1, 8, 0, 0}), 0, 0};
    std::string block;
    block.reserve(OUT_BLOCK + 4096);
    put(out, &block, format_header_block(0));
    put(out, &block, format_column_row(0));
    put(out, &block, format_description_row(sample_description(0)));
    long half = rows / 2;
    long block_rows = half / 25 < 1 ? 1 : half / 25 > SAMPLE_MODE_BLOCK ? SAMPLE_MODE_BLOCK : half / 25;
    for (long row = 0; row < rows; ++row) {
        int language = row < half ? 0 : 1;
        if (row == half) {
            st.now += SAMPLE_PAUSE;
            st.dose_milli += 14 * 10 * SAMPLE_PAUSE / 3600;
            st.dose_seconds += SAMPLE_PAUSE;
            put(out, &block, format_description_row(sample_description(1)));
        }
        long in_half = language == 0 ? row : row - half;
        int mode = SAMPLE_MODES[(in_half / block_rows) % 5];
        // Far up for one record early in each language's first Gamma block.
        bool spike = in_half == 5 && mode == 1;
        RecordValues v = sample_values(row, language, mode, spike, &st);
        put(out, &block, format_record_row(static_cast<int>(row + 1), v));
    }
    put(out, &block, diary_footer());
    cli_output_write(out, block.data(), block.size());
}

struct SampleArgs {
    std::string out;
    long rows = SAMPLE_ROWS_DEFAULT;
};

int run_sample(const SampleArgs& a) {
    // No input: an identity no file has, so no output is taken for it.
    CliInput none{nullptr, 0, {}, CliFileId{UINT64_MAX, UINT64_MAX}, 0};
    // A sample is never written over a file that holds something: the name
    // asked for may well be that of the real diary.
    CliFileInfo info;
    int error = 0;
    if (cli_file_look(a.out, &info, &error) == 0 && info.kind == CLI_FILE_REGULAR && info.size > 0) {
        std::fprintf(stderr,
                     "dosilink-cli diary sample: %s: the file exists; not overwritten (give a new name, or "
                     "remove it first)\n",
                     a.out.c_str());
        return CLI_EXIT_FAILURE;
    }
    CliOutput out;
    if (cli_output_open("sample", a.out, none, CLI_OUTPUT_ACCESS_OWN, &out) != 0) return CLI_EXIT_FAILURE;
    write_sample(&out, a.rows);
    if (cli_output_commit("sample", &out) != 0) return CLI_EXIT_FAILURE;
    return CLI_EXIT_OK;
}

}  // namespace

void cli_add_diary_sample(CLI::App& diary, int* exit_code) {
    auto args = std::make_shared<SampleArgs>();
    CLI::App* cmd = diary.add_subcommand(
        "sample", "write a made-up diary to try the other subcommands on: every mode, both languages");
    cmd->add_option("OUT", args->out, "the diary to write (.html); an existing file is not overwritten")
        ->required();
    cmd->add_option("--rows", args->rows,
                    "records to write, " + std::to_string(SAMPLE_ROWS_MIN) + " to " +
                        std::to_string(SAMPLE_ROWS_MAX) + " (default " + std::to_string(SAMPLE_ROWS_DEFAULT) +
                        ": two days, one a minute)")
        ->check(cli_number_check("a number of rows", SAMPLE_ROWS_MIN, SAMPLE_ROWS_MAX, true));
    cmd->callback([args, exit_code] { *exit_code = run_sample(*args); });
}
