// Record rows read back: the cells cut out of the row, checked against the
// writer's texts (diary_vocabulary.h) and turned into a DiaryRecord whose
// texts are views into the row; and a record kept beyond its call.
// Pure; any thread.
#include "diary/diary_record_row.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "diary/diary_cell_text.h"
#include "diary/diary_vocabulary.h"

namespace {

// The normalized units, UTF-8.
constexpr const char* UNIT_GAMMA = "\xC2\xB5Sv/h";
constexpr const char* UNIT_DOSE = "\xC2\xB5Sv";
constexpr const char* UNIT_SCAN = "1/s";
constexpr const char* UNIT_FLUX = "1/(min\xC2\xB7" "cm\xC2\xB2)";

// The mode a mode cell names, with its language; -1 for none.
int mode_of(std::string_view cell, int* language) {
    if (cell.empty()) return -1;
    for (int mode = 0; mode < 5; ++mode) {
        const DiaryWords& m = DIARY_MODE_WORDS[mode];
        if (cell[0] == m.ru[0] && cell == m.ru) { *language = 0; return mode; }
        if (cell[0] == m.en[0] && cell == m.en) { *language = 1; return mode; }
    }
    return -1;
}

// The unit cells the writer makes, by index, each Russian then English.
enum { U_GAMMA = 0, U_DOSE = 6, U_SCAN_SECOND = 8, U_SCAN_MINUTE = 10, U_FLUX = 12, U_COUNT = 14 };
// A unit cell's text in UTF-8: the index of its Russian form, and the
// language (0 Russian).
std::string_view unit_in_utf8(int index, int language) {
    static const std::string* const table = [] {
        static std::string t[U_COUNT];
        const DiaryWords words[U_COUNT / 2] = {DIARY_GAMMA_UNITS[0], DIARY_GAMMA_UNITS[1], DIARY_GAMMA_UNITS[2],
                                               DIARY_DOSE_UNIT,      DIARY_SCAN_PER_SECOND, DIARY_SCAN_PER_MINUTE,
                                               DIARY_FLUX_UNIT};
        for (int i = 0; i < U_COUNT / 2; ++i) {
            t[2 * i] = diary_text_to_utf8(words[i].ru);
            t[2 * i + 1] = diary_text_to_utf8(words[i].en);
        }
        return t;
    }();
    return table[index + (language == 0 ? 0 : 1)];
}

// The first '<' in base[i, n), or n. Eight bytes at a time: cells are a few
// bytes long, so most are crossed in one step.
size_t find_lt(const char* base, size_t i, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, base + i, 8);
            uint64_t x = w ^ (ones * '<');
            // The lowest flagged byte is exactly the first '<' (a borrow only
            // flags bytes above a real match).
            uint64_t found = (x - ones) & ~x & highs;
            if (found != 0) return i + (static_cast<size_t>(std::countr_zero(found)) >> 3);
            i += 8;
        }
    }
    while (i < n && base[i] != '<') ++i;
    return i;
}

// The error cell of a row whose other cells are read: blanks trimmed, a number.
const char* take_error(std::string_view error, DiaryRecord* r) {
    r->stat_error = diary_trim_blanks(error);
    return diary_is_number(r->stat_error) ? nullptr : "error cell is not a number";
}

}  // namespace

size_t diary_cut_record_row(std::string_view t, size_t p, bool at_end, bool red, DiaryCells* cells) {
    size_t q = p + (red ? DIARY_OPENER_RED.size() : DIARY_OPENER_NORMAL.size());
    size_t n = t.size();
    const char* base = t.data();
    cells->n = 0;
    if (q + 4 > n || std::memcmp(base + q, "<td>", 4) != 0) return 0;
    q += 4;  // the first cell's text
    while (true) {
        // Each cell ends in "</td>" and is followed by "<td>" or "</tr>".
        size_t c = find_lt(base, q, n);
        if (c + 10 > n || std::memcmp(base + c, "</td>", 5) != 0 || cells->n == 8) return 0;
        cells->c[cells->n++] = std::string_view(base + q, c - q);
        if (std::memcmp(base + c + 5, "<td>", 4) == 0) {
            q = c + 9;
        } else if (std::memcmp(base + c + 5, "</tr>", 5) == 0) {
            q = c + 5;
            break;
        } else {
            return 0;
        }
    }
    size_t end = q + 5;
    if (end == n && !at_end) return 0;  // a line feed may follow
    if (end < n && base[end] == '\n') ++end;
    return end - p > DIARY_READER_MAX_ROW ? 0 : end;
}

const char* diary_split_cells(std::string_view body, DiaryCells* cells) {
    cells->n = 0;
    size_t p = 0;
    while (true) {
        std::string_view rest = body.substr(p);
        if (rest == DIARY_ROW_CLOSE) return nullptr;
        if (!rest.starts_with(DIARY_CELL_OPEN)) return "cells not as the diary writes them";
        size_t end = p + DIARY_CELL_OPEN.size();
        while (end < body.size() && body[end] != '<') ++end;
        if (end == body.size() || body.substr(end).starts_with(DIARY_CELL_CLOSE) == false)
            return "cells not as the diary writes them";
        if (cells->n == 8) return "too many cells for a record row";
        cells->c[cells->n++] = body.substr(p + DIARY_CELL_OPEN.size(), end - p - DIARY_CELL_OPEN.size());
        p = end + DIARY_CELL_CLOSE.size();
    }
}

const char* diary_cells_to_record(const DiaryCells& cells, bool red, int head_language, DiaryRecord* r) {
    if (cells.n != 7 && cells.n != 5 && cells.n != 4) return "a record row has 7, 5 or 4 cells";
    r->over_threshold = red;
    r->cell_count = cells.n;
    std::string_view number = cells.c[0];
    std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
    bool whole = !digits.empty() && digits.size() <= 19;
    for (size_t i = 0; whole && i < digits.size(); ++i) whole = diary_is_digit(digits[i]);
    if (!whole) return "record number is not a whole number";
    r->number = number;
    if (!diary_read_triple(cells.c[1], '.', 4, &r->day, &r->month, &r->year) || r->month < 1 ||
        r->month > 12 || r->day < 1 || r->day > 31)
        return "date is not a day.month.year date";
    if (!diary_read_triple(cells.c[2], ':', 2, &r->hour, &r->minute, &r->second) || r->hour > 23 ||
        r->minute > 59 || r->second > 59)
        return "time is not an hour:minute:second time";
    r->mode = DIARY_MODE_NONE;
    r->language = head_language;
    r->have_normalized = false;
    r->normalized_value = 0;
    r->normalized_unit = "";
    r->value = {};
    r->unit = {};
    r->dose_minutes = {};
    std::string_view error = cells.c[cells.n - 1];
    if (cells.n == 4) return take_error(error, r);
    int language = -1;
    r->mode = mode_of(cells.c[3], &language);
    if (r->mode < 0) return "unknown mode";
    r->language = language;
    if (cells.n == 5) {
        if (r->mode != DIARY_MODE_SCAN) return "only a Scan row goes without value and unit";
        return take_error(error, r);
    }
    std::string_view value = diary_trim_blanks(cells.c[4]);
    std::string_view unit = cells.c[5];
    double v = 0;
    double scale = 1;
    int unit_index = 0;
    switch (r->mode) {
    case DIARY_MODE_SCAN:
        unit_index = U_SCAN_SECOND;
        if (unit == diary_words(DIARY_SCAN_PER_MINUTE, language)) {
            scale = 1.0 / 60;
            unit_index = U_SCAN_MINUTE;
        } else if (unit != diary_words(DIARY_SCAN_PER_SECOND, language)) {
            return "unit does not belong to the mode";
        }
        r->normalized_unit = UNIT_SCAN;
        break;
    case DIARY_MODE_GAMMA:
        unit_index = U_GAMMA;
        if (unit == diary_words(DIARY_GAMMA_UNITS[1], language)) {
            scale = 1e3;
            unit_index += 2;
        } else if (unit == diary_words(DIARY_GAMMA_UNITS[2], language)) {
            scale = 1e6;
            unit_index += 4;
        } else if (unit != diary_words(DIARY_GAMMA_UNITS[0], language)) {
            return "unit does not belong to the mode";
        }
        r->normalized_unit = UNIT_GAMMA;
        break;
    case DIARY_MODE_DOSE: {
        unit_index = U_DOSE;
        if (unit != diary_words(DIARY_DOSE_UNIT, language)) return "unit does not belong to the mode";
        std::string_view tail = diary_words(DIARY_DOSE_MINUTES_CLOSE, language);
        size_t open = value.find(DIARY_DOSE_MINUTES_OPEN);
        if (open == std::string_view::npos || !value.ends_with(tail))
            return "dose cell is not dose(minutes)";
        std::string_view minutes = value.substr(open + 1, value.size() - open - 1 - tail.size());
        if (!diary_is_number(minutes)) return "dose minutes are not a number";
        r->dose_minutes = minutes;
        value = value.substr(0, open);
        r->normalized_unit = UNIT_DOSE;
        break;
    }
    default:
        unit_index = U_FLUX;
        if (unit != diary_words(DIARY_FLUX_UNIT, language)) return "unit does not belong to the mode";
        r->normalized_unit = UNIT_FLUX;
        break;
    }
    if (!diary_read_number(value, &v)) return "value is not a number";
    r->value = value;
    r->unit = unit_in_utf8(unit_index, language);
    double normalized = v * scale;
    r->have_normalized = std::isfinite(normalized);
    r->normalized_value = r->have_normalized ? normalized : 0;
    if (r->mode == DIARY_MODE_DOSE) {
        if (!error.empty()) return "a Dose row has an empty error cell";
        r->stat_error = {};
        return nullptr;
    }
    return take_error(error, r);
}

const char* diary_record_of_row(std::string_view row, int head_language, DiaryRecord* r) {
    bool red = row.starts_with(DIARY_OPENER_RED);
    DiaryCells cells;
    std::string_view body = row.substr(red ? DIARY_OPENER_RED.size() : DIARY_OPENER_NORMAL.size());
    if (const char* why = diary_split_cells(body, &cells)) return why;
    return diary_cells_to_record(cells, red, head_language, r);
}

const char* diary_mode_name(int mode) {
    return mode >= 0 && mode < 5 ? DIARY_MODE_WORDS[mode].en.data() : "";
}

void diary_record_keep(const DiaryRecord& r, DiaryKeptRecord* out) {
    std::string_view texts[6] = {r.number, r.value, r.unit, r.dose_minutes, r.stat_error, r.instrument};
    size_t total = 0;
    for (std::string_view t : texts) total += t.size();
    // Copied before the old storage goes: r may be out's own record.
    std::unique_ptr<char[]> storage(new char[total > 0 ? total : 1]);
    char* at = storage.get();
    for (std::string_view& t : texts) {
        if (!t.empty()) std::memcpy(at, t.data(), t.size());
        t = std::string_view(at, t.size());
        at += t.size();
    }
    out->record = r;
    out->record.number = texts[0];
    out->record.value = texts[1];
    out->record.unit = texts[2];
    out->record.dose_minutes = texts[3];
    out->record.stat_error = texts[4];
    out->record.instrument = texts[5];
    out->texts = std::move(storage);
}
