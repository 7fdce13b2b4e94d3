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
#include "diary/diary_decimal.h"
#include "diary/diary_vocabulary.h"

namespace {

// The normalized units, UTF-8.
constexpr std::string_view UNIT_GAMMA = "\xC2\xB5Sv/h";
constexpr std::string_view UNIT_DOSE = "\xC2\xB5Sv";
constexpr std::string_view UNIT_SCAN = "1/s";
constexpr std::string_view UNIT_FLUX = "1/(min\xC2\xB7" "cm\xC2\xB2)";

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
[[gnu::always_inline]] inline std::string_view unit_in_utf8(int index, int language) {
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
    auto at = [base](size_t i, std::string_view text) {
        return std::memcmp(base + i, text.data(), text.size()) == 0;
    };
    cells->n = 0;
    if (q + DIARY_CELL_OPEN.size() > n || !at(q, DIARY_CELL_OPEN)) return 0;
    q += DIARY_CELL_OPEN.size();  // the first cell's text
    while (true) {
        // Each cell ends in "</td>" and is followed by "<td>" or "</tr>".
        size_t c = find_lt(base, q, n);
        if (c + DIARY_CELL_CLOSE.size() + DIARY_ROW_CLOSE.size() > n || !at(c, DIARY_CELL_CLOSE) || cells->n == 8)
            return 0;
        cells->c[cells->n++] = std::string_view(base + q, c - q);
        c += DIARY_CELL_CLOSE.size();
        if (at(c, DIARY_CELL_OPEN)) {
            q = c + DIARY_CELL_OPEN.size();
        } else if (at(c, DIARY_ROW_CLOSE)) {
            q = c;
            break;
        } else {
            return 0;
        }
    }
    size_t end = q + DIARY_ROW_CLOSE.size();
    if (end == n && !at_end) return 0;  // a line feed may follow
    if (end < n && base[end] == '\n') ++end;
    return end - p > DIARY_READER_MAX_ROW ? 0 : end;
}

namespace {

// The fast lane compares the writer's texts a word at a time: a text of up
// to 32 bytes as four little-endian words and their masks.
struct Pattern {
    uint64_t word[4];
    uint64_t mask[4];
    size_t size;
};

constexpr Pattern pattern_of(std::string_view a, std::string_view b = {}) {
    Pattern p{};
    p.size = a.size() + b.size();
    for (size_t i = 0; i < p.size && i < 32; ++i) {
        unsigned char c = static_cast<unsigned char>(i < a.size() ? a[i] : b[i - a.size()]);
        p.word[i / 8] |= static_cast<uint64_t>(c) << (8 * (i % 8));
        p.mask[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
    }
    return p;
}

inline uint64_t load_le64(const char* s) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Whether p's text is at s, p being at most 8 * WORDS bytes long; reads
// 8 * WORDS bytes at s whatever p's size.
template <int WORDS>
[[gnu::always_inline]] inline bool at_pattern(const char* s, const Pattern& p) {
    uint64_t diff = 0;
    for (int i = 0; i < WORDS; ++i) diff |= (load_le64(s + 8 * i) ^ p.word[i]) & p.mask[i];
    return diff == 0;
}

constexpr std::string_view NEXT_CELL = "</td><td>";   // between two cells
constexpr std::string_view LAST_CELL = "</td></tr>";  // after the last
constexpr Pattern P_CELL_OPEN = pattern_of(DIARY_CELL_OPEN);
constexpr Pattern P_NEXT_CELL = pattern_of(NEXT_CELL);
constexpr Pattern P_LAST_CELL = pattern_of(LAST_CELL);

// A cell's text and the markup to the next cell, by mode (Russian at
// 2 * mode, English at 2 * mode + 1), by unit index (as unit_in_utf8),
// and Dose's minutes.
struct CellPatterns {
    Pattern mode[10];
    Pattern unit[U_COUNT];
    Pattern minutes[2];
};
constexpr CellPatterns make_cell_patterns() {
    CellPatterns c{};
    for (int m = 0; m < 5; ++m) {
        c.mode[2 * m] = pattern_of(DIARY_MODE_WORDS[m].ru, NEXT_CELL);
        c.mode[2 * m + 1] = pattern_of(DIARY_MODE_WORDS[m].en, NEXT_CELL);
    }
    const DiaryWords units[U_COUNT / 2] = {DIARY_GAMMA_UNITS[0], DIARY_GAMMA_UNITS[1],  DIARY_GAMMA_UNITS[2],
                                           DIARY_DOSE_UNIT,      DIARY_SCAN_PER_SECOND, DIARY_SCAN_PER_MINUTE,
                                           DIARY_FLUX_UNIT};
    for (int i = 0; i < U_COUNT / 2; ++i) {
        c.unit[2 * i] = pattern_of(units[i].ru, NEXT_CELL);
        c.unit[2 * i + 1] = pattern_of(units[i].en, NEXT_CELL);
    }
    c.minutes[0] = pattern_of(DIARY_DOSE_MINUTES_CLOSE.ru, NEXT_CELL);
    c.minutes[1] = pattern_of(DIARY_DOSE_MINUTES_CLOSE.en, NEXT_CELL);
    return c;
}
constexpr CellPatterns CELLS = make_cell_patterns();
// Mode cells and minutes are compared in two words, unit cells in four.
constexpr bool fits(const Pattern* p, int n, size_t bytes) {
    for (int i = 0; i < n; ++i)
        if (p[i].size > bytes) return false;
    return true;
}
static_assert(fits(CELLS.mode, 10, 16) && fits(CELLS.minutes, 2, 16) && fits(CELLS.unit, U_COUNT, 32),
              "a cell too long for the fast lane's compares");

// The mode a mode cell's first byte can name, and its language; -1 for none.
struct ModeStart {
    signed char mode[256];
    signed char language[256];
};
constexpr ModeStart make_mode_start() {
    ModeStart m{};
    for (int i = 0; i < 256; ++i) m.mode[i] = -1;
    for (int mode = 0; mode < 5; ++mode) {
        unsigned char ru = static_cast<unsigned char>(DIARY_MODE_WORDS[mode].ru[0]);
        unsigned char en = static_cast<unsigned char>(DIARY_MODE_WORDS[mode].en[0]);
        m.mode[ru] = static_cast<signed char>(mode);
        m.language[ru] = 0;
        m.mode[en] = static_cast<signed char>(mode);
        m.language[en] = 1;
    }
    return m;
}
constexpr ModeStart MODE_START = make_mode_start();

// How many of the eight bytes at s are digits, counted from the first. A
// byte below '0' borrows and one above '9' carries into its high bit; the
// bytes after the first such one are garbled, but are not looked at.
[[gnu::always_inline]] inline size_t digit_run8(const char* s) {
    uint64_t w = load_le64(s);
    uint64_t flags = ((w - 0x3030303030303030ULL) | (w + 0x4646464646464646ULL)) & 0x8080808080808080ULL;
    return flags == 0 ? 8 : static_cast<size_t>(std::countr_zero(flags)) >> 3;
}

// How many digits begin at s, counted up to a little past max.
[[gnu::always_inline]] inline size_t digit_run(const char* s, size_t max) {
    size_t n = 0;
    for (size_t k = 8; k == 8 && n <= max; n += k) k = digit_run8(s + n);
    return n;
}

// The digits at s that end at the end of the eight bytes as a number, the
// first the highest (bytes shifted in from below count as zeros).
[[gnu::always_inline]] inline uint64_t eight_digits(uint64_t w) {
    w = (w & 0x0F0F0F0F0F0F0F0FULL) * 2561 >> 8;
    w = (w & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
    return (w & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32;
}

// The number the n digits at s make (1 <= n <= 16).
[[gnu::always_inline]] inline uint64_t digits_value(const char* s, size_t n) {
    if (n <= 8) return eight_digits(load_le64(s) << (8 * (8 - n)));
    return eight_digits(load_le64(s) << (8 * (16 - n))) * 100000000 + eight_digits(load_le64(s + n - 8));
}

// Eight bytes at s as "NN?NN?NN" with sep for ?: the three numbers.
inline bool read_pairs(const char* s, char sep, int* a, int* b, int* c) {
    constexpr uint64_t SEPS = 0x0000FF0000FF0000ULL;  // bytes 2 and 5
    constexpr uint64_t ZEROS = 0x3030303030303030ULL;
    constexpr uint64_t HIGHS = 0xF0F0F0F0F0F0F0F0ULL;
    uint64_t w = load_le64(s);
    uint64_t seps = static_cast<uint64_t>(static_cast<unsigned char>(sep)) * 0x0000010000010000ULL;
    if ((w & SEPS) != seps) return false;
    uint64_t digits = (w & ~SEPS) | (ZEROS & SEPS);
    // Every byte '0' to '9': its high half 3, and still 3 after adding 6.
    if ((digits & HIGHS) != ZEROS || ((digits + 0x0606060606060606ULL) & HIGHS) != ZEROS) return false;
    // Each byte ten times itself plus the next: the pairs at bytes 0, 3, 6.
    uint64_t d = digits & 0x0F0F0F0F0F0F0F0FULL;
    uint64_t pairs = d * 10 + (d >> 8);
    *a = static_cast<int>(pairs & 0xFF);
    *b = static_cast<int>((pairs >> 24) & 0xFF);
    *c = static_cast<int>((pairs >> 48) & 0xFF);
    return true;
}

// A row the fast lane takes spans under 300 bytes, and it looks at most 32
// bytes past what it has read: it takes only rows with this much after
// their start in the bytes at hand (the few nearer the end of a block take
// the general path), so it needs no other bound.
constexpr size_t FAST_ROOM = 512;

}  // namespace

size_t diary_read_plain_record_row(std::string_view t, size_t p, bool red, DiaryRecord* r) {
    if (t.size() - p < FAST_ROOM) return 0;
    const char* row = t.data() + p;
    const char* s = row + (red ? DIARY_OPENER_RED.size() : DIARY_OPENER_NORMAL.size());
    if (!at_pattern<1>(s, P_CELL_OPEN)) return 0;
    s += DIARY_CELL_OPEN.size();
    size_t number_digits = digit_run(s, 19);
    const char* number_end = s + number_digits;
    if (number_digits == 0 || number_digits > 19 || !at_pattern<2>(number_end, P_NEXT_CELL)) return 0;
    r->number = std::string_view(s, static_cast<size_t>(number_end - s));
    s = number_end + NEXT_CELL.size();
    // dd.mm.yyyy and hh:mm:ss.
    int day, month, century, year, hour, minute, second;
    if (!read_pairs(s, '.', &day, &month, &century) || !diary_is_digit(s[8]) || !diary_is_digit(s[9]) ||
        !at_pattern<2>(s + 10, P_NEXT_CELL))
        return 0;
    year = century * 100 + (s[8] - '0') * 10 + (s[9] - '0');
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    s += 10 + NEXT_CELL.size();
    if (!read_pairs(s, ':', &hour, &minute, &second) || !at_pattern<2>(s + 8, P_NEXT_CELL)) return 0;
    if (hour > 23 || minute > 59 || second > 59) return 0;
    s += 8 + NEXT_CELL.size();
    // The mode by its first byte, then the whole word.
    unsigned char first = static_cast<unsigned char>(*s);
    int mode = MODE_START.mode[first];
    if (mode < 0) return 0;
    int language = MODE_START.language[first];
    const Pattern& mode_cell = CELLS.mode[2 * mode + language];
    if (!at_pattern<2>(s, mode_cell)) return 0;
    s += mode_cell.size;
    // The value: digits, a point and digits, 15 digits at most (Gamma's is
    // padded to four places with blanks).
    for (int i = 0; i < 3 && *s == ' '; ++i) ++s;
    const char* value_start = s;
    size_t whole = digit_run(s, 15), frac = 0;
    if (whole == 0 || whole > 15) return 0;
    uint64_t m = digits_value(s, whole);
    s += whole;
    if (*s == '.') {
        frac = digit_run(s + 1, 15);
        if (frac == 0 || whole + frac > 15) return 0;
        m = m * static_cast<uint64_t>(DIARY_EXACT_POWERS_OF_TEN[frac]) + digits_value(s + 1, frac);
        s += 1 + frac;
    }
    std::string_view value(value_start, static_cast<size_t>(s - value_start));
    double v = static_cast<double>(m) / DIARY_EXACT_POWERS_OF_TEN[frac];
    std::string_view minutes;
    if (mode == DIARY_MODE_DOSE) {
        if (*s != DIARY_DOSE_MINUTES_OPEN) return 0;
        const char* m0 = s + 1;
        size_t minute_digits = digit_run(m0, 19);
        const char* m1 = m0 + minute_digits;
        if (minute_digits == 0 || minute_digits > 19 || !at_pattern<2>(m1, CELLS.minutes[language])) return 0;
        minutes = std::string_view(m0, static_cast<size_t>(m1 - m0));
        s = m1 + CELLS.minutes[language].size;
    } else if (!at_pattern<2>(s, P_NEXT_CELL)) {
        return 0;
    } else {
        s += NEXT_CELL.size();
    }
    // The unit of the mode, and the scale to the mode's one unit.
    double scale = 1;
    int unit_index;
    switch (mode) {
    case DIARY_MODE_SCAN:
        unit_index = U_SCAN_SECOND;
        if (!at_pattern<4>(s, CELLS.unit[U_SCAN_SECOND + language])) {
            unit_index = U_SCAN_MINUTE;
            scale = 1.0 / 60;
        }
        r->normalized_unit = UNIT_SCAN;
        break;
    case DIARY_MODE_GAMMA: {
        static constexpr double SCALES[3] = {1, 1e3, 1e6};
        int step = 0;
        while (step < 3 && !at_pattern<4>(s, CELLS.unit[U_GAMMA + 2 * step + language])) ++step;
        if (step == 3) return 0;
        scale = SCALES[step];
        unit_index = U_GAMMA + 2 * step;
        r->normalized_unit = UNIT_GAMMA;
        break;
    }
    case DIARY_MODE_DOSE:
        unit_index = U_DOSE;
        r->normalized_unit = UNIT_DOSE;
        break;
    default:
        unit_index = U_FLUX;
        r->normalized_unit = UNIT_FLUX;
        break;
    }
    const Pattern& unit_cell = CELLS.unit[unit_index + language];
    if (!at_pattern<4>(s, unit_cell)) return 0;
    s += unit_cell.size;
    // The error: empty in Dose, digits in every other mode.
    size_t error_digits = mode == DIARY_MODE_DOSE ? 0 : digit_run(s, 19);
    if ((mode != DIARY_MODE_DOSE && (error_digits == 0 || error_digits > 19))) return 0;
    const char* error_end = s + error_digits;
    if (!at_pattern<2>(error_end, P_LAST_CELL)) return 0;
    const char* end = error_end + LAST_CELL.size();
    if (*end == '\n') ++end;
    r->over_threshold = red;
    r->cell_count = 7;
    r->day = day;
    r->month = month;
    r->year = year;
    r->hour = hour;
    r->minute = minute;
    r->second = second;
    r->mode = mode;
    r->language = language;
    r->value = value;
    r->unit = unit_in_utf8(unit_index, language);
    r->dose_minutes = minutes;
    r->stat_error = std::string_view(s, static_cast<size_t>(error_end - s));
    double normalized = v * scale;
    r->have_normalized = std::isfinite(normalized);
    r->normalized_value = r->have_normalized ? normalized : 0;
    return p + static_cast<size_t>(end - row);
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
    r->normalized_unit = {};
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
