// Writes the seed corpus of the diary scan's fuzz run: a few diaries as the
// program writes them (both languages, rows of every mode, red rows, several
// and escaped descriptions) and one file that is no diary. Usage:
// diary_seeds FOLDER. Run once before the fuzz run.
#include <cstdio>
#include <string>

#include "diary/diary_format.h"

static int put(const std::string& folder, const char* name, const std::string& text) {
    std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

static std::string head(int language, const char* title) {
    return format_header_block(language) + format_column_row(language) + format_description_row(title);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: diary_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string footer(diary_footer());
    int failed = 0;
    failed += put(folder, "seed_new_en", head(1, "Detection block , number 1") + footer);
    failed += put(folder, "seed_new_ru", head(0, "\xC1\xEB\xEE\xEA 1") + footer);

    for (int language = 0; language < 2; ++language) {
        std::string text = head(language, "instrument \"A\" <1> & co");
        RecordValues v{};
        v.language = language;
        v.device_type = 9;
        v.dose_rate = 1234.5;
        v.dose = 3.25;
        v.dose_time = 600;
        v.count_rate = 17;
        v.alpha_flux = 4;
        v.beta_flux = 9;
        v.stat_error = 12;
        v.time = {2026, 12, 22, 10, 11, 12};
        for (int mode = 0; mode <= 5; ++mode) {
            v.mode = mode;
            v.over_threshold = mode % 2 == 1;
            text += format_record_row(mode + 1, v);
        }
        text += format_description_row("second instrument");
        v.mode = 1;
        text += format_record_row(7, v);
        text += footer;
        failed += put(folder, language == 0 ? "seed_rows_ru" : "seed_rows_en", text);
    }
    failed += put(folder, "seed_page", "<html><body><table><tr><td>1</td></tr></table><p>x</p></body></html>");
    return failed == 0 ? 0 : 1;
}
