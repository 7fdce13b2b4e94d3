// Writes the diary fixtures of the dosilink-cli tests into a folder, every
// row made by the program's own row writer: two sound diaries (English and
// Russian heads, rows of every mode in both languages, red rows, a change of
// instrument, absurd values, the five- and four-cell rows of older files)
// and broken copies of them.   diary_fixtures FOLDER
// The committed files in tests/cli/diary are this program's output; a test
// checks that they still are.
#include <cmath>
#include <cstdio>
#include <string>

#include "diary/diary_format.h"

static RecordValues values(int mode, int language, bool red, int minute) {
    RecordValues v{};
    v.mode = mode;
    v.language = language;
    v.device_type = 9;
    v.over_threshold = red;
    v.stat_error = 12;
    v.time = {2026, 12, 22, 8, minute, 52};
    return v;
}

// The record rows of one diary, numbered from 1, a minute apart.
static std::string rows(int language_first) {
    std::string s;
    int n = 0;
    auto add = [&](RecordValues v) {
        ++n;
        v.time.minute = n;
        s += format_record_row(n, v);
    };
    for (int pass = 0; pass < 2; ++pass) {
        int language = pass == 0 ? language_first : 1 - language_first;
        RecordValues v = values(1, language, false, 0);
        v.dose_rate = 0.12;
        add(v);
        v.dose_rate = 1234567;  // written as 1.23 Sv/h
        v.over_threshold = true;
        add(v);
        v = values(2, language, false, 0);
        v.dose = 1.5;
        v.dose_time = 600;
        add(v);
        v = values(0, language, pass == 1, 0);
        v.count_rate = 2.4;  // type 9: 144 per minute
        add(v);
        v.device_type = 5;
        add(v);
        v = values(3, language, false, 0);
        v.alpha_flux = 17.4;
        add(v);
        v = values(4, language, false, 0);
        v.beta_flux = 250;
        v.stat_error = NAN;
        add(v);
        if (pass == 0) s += format_description_row("Detector B, \"No\" 7 & <more>");
    }
    RecordValues absurd = values(2, 1, true, 0);
    absurd.dose = 1e300;
    absurd.dose_time = INFINITY;
    add(absurd);
    add(values(7, 1, false, 0));  // a mode outside 0..4: four cells
    // An older writer's Scan row of another device type: five cells.
    ++n;
    s += "<tr align = center><td>" + std::to_string(n) + "</td><td>22.12.2026</td><td>08:" + std::to_string(n) +
         ":52</td><td>Scan</td><td>9</td></tr>";
    return s;
}

static std::string diary(int language, const std::string& body) {
    return format_header_block(language) + format_column_row(language) +
           format_description_row("Detector A, No 42, firmware 2.05") + body + std::string(diary_footer());
}

static int write(const std::string& folder, const char* name, const std::string& text) {
    std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "diary_fixtures: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: diary_fixtures FOLDER\n");
        return 2;
    }
    std::string out = argv[1];
    std::string en = diary(1, rows(1));
    std::string ru = diary(0, rows(0));
    std::string footer(diary_footer());
    std::string whole = en.substr(0, en.size() - footer.size());
    RecordValues g = values(1, 1, false, 0);
    g.dose_rate = 150;
    std::string r1 = format_record_row(1, g), r2 = format_record_row(2, g), r3 = format_record_row(3, g);
    std::string r4 = format_record_row(4, g);
    g.time.minute = 1;
    std::string later1 = format_record_row(1, g);
    int rc = 0;
    rc |= write(out, "sound_en.html", en);
    rc |= write(out, "sound_ru.html", ru);
    rc |= write(out, "cut_row.html", whole.substr(0, whole.size() - 20));
    rc |= write(out, "no_footer.html", whole);
    rc |= write(out, "cut_footer.html", en.substr(0, en.size() - 9));
    rc |= write(out, "after_footer.html", en + "\n<p>added by hand</p>" + r1 + footer);
    rc |= write(out, "numbering.html", diary(1, r1 + r3 + r3 + r2));
    rc |= write(out, "backwards.html", diary(1, later1 + r2));
    rc |= write(out, "malformed.html",
                diary(1, r1 + "<tr align = center><td>2</td><td>22.12.2026</td><td>08:00:52</td><td>Delta</td>"
                              "<td>1</td><td>1/sec</td><td>3</td></tr>" + "stray text" + r3 + r4));
    rc |= write(out, "footer_only.html", footer);
    rc |= write(out, "not_a_diary.txt", "hello, world\n");
    rc |= write(out, "empty.html", "");
    return rc;
}
