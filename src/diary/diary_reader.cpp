// The streaming diary reader: cuts the fed bytes into the pieces the writer
// makes, checks each record row against the writer's own cells and turns it
// into a DiaryRecord with its value in one fixed unit per quantity.
// Pure; one reader is used by one thread at a time.
#include "diary/diary_reader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "diary/diary_format.h"
#include "present/cp1251_utf8.h"

namespace {

enum State { S_HEAD, S_ROWS, S_FOOTER, S_AFTER, S_SKIP, S_GAVE_UP };

constexpr std::string_view FOOTER = "</table></body></html>";
constexpr std::string_view TABLE_END = "</table>";
constexpr std::string_view ROW_OPEN = "<tr";
constexpr std::string_view ROW_CLOSE = "</tr>";
constexpr std::string_view OPENER_NORMAL = "<tr align = center>";
constexpr std::string_view OPENER_RED = "<tr style=\"color: #FF0000\">";
constexpr std::string_view DESCRIPTION_OPEN = "<tr><td colspan = \"7\"><p>";
constexpr std::string_view DESCRIPTION_CLOSE = "</p></td></tr>";
constexpr std::string_view COLUMN_OPEN = "<tr><td>NN</td>\n";

// Texts of the record cells, Windows-1251 (Russian first, English second).
struct ModeTexts { int mode; std::string_view ru, en; };
constexpr ModeTexts MODE_TEXTS[] = {
    {DIARY_MODE_SCAN, "\xCF\xEE\xE8\xF1\xEA", "Scan"},
    {DIARY_MODE_GAMMA, "\xC3\xE0\xEC\xEC\xE0", "Gamma"},
    {DIARY_MODE_DOSE, "\xC4\xEE\xE7\xE0", "Dose"},
    {DIARY_MODE_ALPHA, "\xC0\xEB\xFC\xF4\xE0", "Alpha"},
    {DIARY_MODE_BETA, "\xC1\xE5\xF2\xE0", "Beta"},
};
constexpr std::string_view GAMMA_UNITS_RU[3] = {"\xEC\xEA\xC7\xE2/\xF7", "\xEC\xC7\xE2/\xF7", "\xC7\xE2/\xF7"};
constexpr std::string_view GAMMA_UNITS_EN[3] = {"\xB5Sv/h", "mSv/h", "Sv/h"};
constexpr std::string_view DOSE_UNIT_RU = "\xEC\xEA\xC7\xE2", DOSE_UNIT_EN = "\xB5Sv";
constexpr std::string_view DOSE_MINUTES_RU = " \xEC\xE8\xED)", DOSE_MINUTES_EN = " min)";
constexpr std::string_view SCAN_SEC_RU = "1/\xF1\xE5\xEA", SCAN_SEC_EN = "1/sec";
constexpr std::string_view SCAN_MIN_RU = "1/\xEC\xE8\xED", SCAN_MIN_EN = "1/min";
constexpr std::string_view FLUX_UNIT_RU = "1/\xEC\xE8\xED&#183;\xF1\xEC&#178;";
constexpr std::string_view FLUX_UNIT_EN = "1/min&#183;cm&#178;";

constexpr const char* UNIT_GAMMA = "\xC2\xB5Sv/h";
constexpr const char* UNIT_DOSE = "\xC2\xB5Sv";
constexpr const char* UNIT_SCAN = "1/s";
constexpr const char* UNIT_FLUX = "1/(min\xC2\xB7" "cm\xC2\xB2)";

// A reference at text[0] ("&...;"): its character and length, or 0.
size_t read_reference(std::string_view text, char32_t* c) {
    size_t semi = text.find(';');
    if (semi == std::string_view::npos || semi > 12) return 0;
    std::string_view name = text.substr(1, semi - 1);
    if (name == "amp") *c = '&';
    else if (name == "lt") *c = '<';
    else if (name == "gt") *c = '>';
    else if (name == "quot") *c = '"';
    else if (name == "apos") *c = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        uint32_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
        if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
        bool bad = v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF);
        *c = bad ? 0xFFFD : v;
    } else {
        return 0;
    }
    return semi + 1;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

constexpr double EXACT_POWERS_OF_TEN[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// s = v, copied in place when the length stays (as it mostly does from
// one row to the next).
void set_text(std::string& s, std::string_view v) {
    if (s.size() != v.size()) {
        s.assign(v);
        return;
    }
    char* d = s.data();
    for (size_t i = 0; i < v.size(); ++i) d[i] = v[i];
}

// A number as printf's %f writes it (blanks trimmed): [-]digits[.digits],
// or [-]nan / [-]inf. *value is what it reads as (inf when too big, 0 when
// too small for a double).
bool read_number_general(std::string_view s, double* value);

// The same, without from_chars for the usual short numbers: when the digits
// fit in 2^53 and at most 22 follow the point, digits / 10^n is one correctly
// rounded division, the very double from_chars gives.
bool read_number(std::string_view s, double* value) {
    const char* p = s.data();
    const char* e = p + s.size();
    bool negative = p < e && *p == '-';
    if (negative) ++p;
    const char* int_start = p;
    uint64_t m = 0;
    while (p < e && is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    size_t int_len = static_cast<size_t>(p - int_start);
    size_t frac = 0;
    if (int_len == 0 || int_len > 19) return read_number_general(s, value);
    if (p < e) {
        if (*p != '.') return false;
        const char* frac_start = ++p;
        while (p < e && is_digit(*p) && p - frac_start < 20) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
        frac = static_cast<size_t>(p - frac_start);
        if (frac == 0) return false;
        if (p != e || int_len + frac > 19) return read_number_general(s, value);
    }
    if (m > (uint64_t(1) << 53) || frac > 22) return read_number_general(s, value);
    double v = static_cast<double>(m) / EXACT_POWERS_OF_TEN[frac];
    *value = negative ? -v : v;
    return true;
}

// Whether s reads as such a number (its value not needed).
bool is_number(std::string_view s) {
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0, n = s.size(), from = i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == from) {
        double unused = 0;
        return read_number_general(s, &unused);  // nan, inf or no number
    }
    if (i == n) return true;
    if (s[i] != '.') return false;
    size_t j = ++i;
    while (i < n && is_digit(s[i])) ++i;
    return i != j && i == n;
}

bool read_number_general(std::string_view s, double* value) {
    std::string_view t = s;
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    if (t == "nan" || t == "inf") {
        *value = t == "nan" ? NAN : (negative ? -INFINITY : INFINITY);
        return true;
    }
    size_t i = 0, n = t.size();
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == 0) return false;
    if (i < n) {
        if (t[i] != '.') return false;
        size_t j = ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == j || i != n) return false;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: huge with a nonzero digit before the
        // point, else too tiny for a double ("0." and 330 zeros and "1"),
        // whose nearest double is zero.
        bool huge = t.substr(0, t.find('.')).find_first_not_of('0') != std::string_view::npos;
        v = huge ? INFINITY : 0.0;
        if (negative) v = -v;
    } else if (ec != std::errc() || end != s.data() + s.size()) {
        return false;
    }
    *value = v;
    return true;
}

// "a<sep>b<sep>c" with a and b of at least two digits and c of at least
// last_digits (at most 9 each).
bool read_triple(std::string_view s, char sep, size_t last_digits, int* a, int* b, int* c) {
    const char* d = s.data();
    // The writer's own shapes (dd.mm.yyyy, hh:mm:ss) without the loop.
    if (s.size() == 6 + last_digits && d[2] == sep && d[5] == sep && is_digit(d[0]) && is_digit(d[1]) &&
        is_digit(d[3]) && is_digit(d[4]) && is_digit(d[6]) && is_digit(d[7])) {
        int v = (d[6] - '0') * 10 + (d[7] - '0');
        if (last_digits == 2) {
            *a = (d[0] - '0') * 10 + (d[1] - '0');
            *b = (d[3] - '0') * 10 + (d[4] - '0');
            *c = v;
            return true;
        }
        if (last_digits == 4 && is_digit(d[8]) && is_digit(d[9])) {
            *a = (d[0] - '0') * 10 + (d[1] - '0');
            *b = (d[3] - '0') * 10 + (d[4] - '0');
            *c = v * 100 + (d[8] - '0') * 10 + (d[9] - '0');
            return true;
        }
    }
    int* out[3] = {a, b, c};
    size_t i = 0, n = s.size();
    for (int k = 0; k < 3; ++k) {
        size_t from = i;
        int v = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9' && i - from < 9) v = v * 10 + (s[i++] - '0');
        size_t len = i - from;
        if (len < (k == 2 ? last_digits : 2) || len > 9) return false;
        *out[k] = v;
        if (k < 2) {
            if (i == n || s[i] != sep) return false;
            ++i;
        }
    }
    return i == n;
}

// The mode a mode cell names, with its language; -1 for none.
int mode_of(std::string_view cell, int* language) {
    if (cell.empty()) return -1;
    for (const ModeTexts& m : MODE_TEXTS) {
        if (cell[0] == m.ru[0] && cell == m.ru) { *language = 0; return m.mode; }
        if (cell[0] == m.en[0] && cell == m.en) { *language = 1; return m.mode; }
    }
    return -1;
}

struct Cells {
    std::string_view c[8];
    int n;
};

// The cells of a record row after its opener, up to "</tr>" at the end of
// body. Cell texts hold no "<".
const char* split_cells(std::string_view body, Cells* cells) {
    cells->n = 0;
    size_t p = 0;
    while (true) {
        std::string_view rest = body.substr(p);
        if (rest == ROW_CLOSE) return nullptr;
        if (!rest.starts_with("<td>")) return "cells not as the diary writes them";
        size_t end = p + 4;
        while (end < body.size() && body[end] != '<') ++end;
        if (end == body.size() || body.compare(end, 5, "</td>") != 0)
            return "cells not as the diary writes them";
        if (cells->n == 8) return "too many cells for a record row";
        cells->c[cells->n++] = body.substr(p + 4, end - p - 4);
        p = end + 5;
    }
}

// The UTF-8 texts of the unit cells the writer makes, by index: Gamma
// (3 per language), Dose, Scan per second, Scan per minute, flux; each as
// Russian, English.
enum { U_GAMMA_RU = 0, U_GAMMA_EN = 3, U_DOSE_RU = 6, U_DOSE_EN, U_SEC_RU, U_SEC_EN, U_MIN_RU, U_MIN_EN,
       U_FLUX_RU, U_FLUX_EN };
const std::string& unit_in_utf8(int index) {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t;
        for (std::string_view u : {GAMMA_UNITS_RU[0], GAMMA_UNITS_RU[1], GAMMA_UNITS_RU[2], GAMMA_UNITS_EN[0],
                                   GAMMA_UNITS_EN[1], GAMMA_UNITS_EN[2], DOSE_UNIT_RU, DOSE_UNIT_EN, SCAN_SEC_RU,
                                   SCAN_SEC_EN, SCAN_MIN_RU, SCAN_MIN_EN, FLUX_UNIT_RU, FLUX_UNIT_EN})
            t.push_back(diary_text_to_utf8(u));
        return t;
    }();
    return table[static_cast<size_t>(index)];
}

// Fills r from the cells of a record row; null when they are as the writer
// makes them, else the reason (r is then part-filled and never passed on).
// Every field is set on success, the texts in place where their length holds.
const char* parse_cells(const Cells& cells, bool red, int head_language, DiaryRecord* r) {
    if (cells.n != 7 && cells.n != 5 && cells.n != 4) return "a record row has 7, 5 or 4 cells";
    r->over_threshold = red;
    r->cell_count = cells.n;
    std::string_view number = cells.c[0];
    std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
    bool whole = !digits.empty() && digits.size() <= 19;
    for (size_t i = 0; whole && i < digits.size(); ++i) whole = is_digit(digits[i]);
    if (!whole) return "record number is not a whole number";
    set_text(r->number, number);
    if (!read_triple(cells.c[1], '.', 4, &r->day, &r->month, &r->year) || r->month < 1 ||
        r->month > 12 || r->day < 1 || r->day > 31)
        return "date is not a day.month.year date";
    if (!read_triple(cells.c[2], ':', 2, &r->hour, &r->minute, &r->second) || r->hour > 23 ||
        r->minute > 59 || r->second > 59)
        return "time is not an hour:minute:second time";
    r->mode = DIARY_MODE_NONE;
    r->language = head_language;
    r->have_normalized = false;
    r->normalized_value = 0;
    r->normalized_unit = "";
    std::string_view error = cells.c[cells.n - 1];
    if (cells.n == 4) {
        r->value.clear();
        r->unit.clear();
        r->dose_minutes.clear();
        set_text(r->stat_error, trim_blanks(error));
        return is_number(r->stat_error) ? nullptr : "error cell is not a number";
    }
    int language = -1;
    r->mode = mode_of(cells.c[3], &language);
    if (r->mode < 0) return "unknown mode";
    r->language = language;
    bool ru = language == 0;
    if (cells.n == 5) {
        if (r->mode != DIARY_MODE_SCAN) return "only a Scan row goes without value and unit";
        r->value.clear();
        r->unit.clear();
        r->dose_minutes.clear();
        set_text(r->stat_error, trim_blanks(error));
        return is_number(r->stat_error) ? nullptr : "error cell is not a number";
    }
    std::string_view value = trim_blanks(cells.c[4]);
    std::string_view unit = cells.c[5];
    double v = 0;
    double scale = 1;
    int unit_index = 0;
    switch (r->mode) {
    case DIARY_MODE_SCAN:
        unit_index = ru ? U_SEC_RU : U_SEC_EN;
        if (unit == (ru ? SCAN_MIN_RU : SCAN_MIN_EN)) {
            scale = 1.0 / 60;
            unit_index = ru ? U_MIN_RU : U_MIN_EN;
        } else if (unit != (ru ? SCAN_SEC_RU : SCAN_SEC_EN)) {
            return "unit does not belong to the mode";
        }
        r->normalized_unit = UNIT_SCAN;
        break;
    case DIARY_MODE_GAMMA: {
        const std::string_view* units = ru ? GAMMA_UNITS_RU : GAMMA_UNITS_EN;
        unit_index = ru ? U_GAMMA_RU : U_GAMMA_EN;
        if (unit == units[1]) {
            scale = 1e3;
            unit_index += 1;
        } else if (unit == units[2]) {
            scale = 1e6;
            unit_index += 2;
        } else if (unit != units[0]) {
            return "unit does not belong to the mode";
        }
        r->normalized_unit = UNIT_GAMMA;
        break;
    }
    case DIARY_MODE_DOSE: {
        unit_index = ru ? U_DOSE_RU : U_DOSE_EN;
        if (unit != (ru ? DOSE_UNIT_RU : DOSE_UNIT_EN)) return "unit does not belong to the mode";
        std::string_view tail = ru ? DOSE_MINUTES_RU : DOSE_MINUTES_EN;
        size_t open = value.find('(');
        if (open == std::string_view::npos || !value.ends_with(tail))
            return "dose cell is not dose(minutes)";
        std::string_view minutes = value.substr(open + 1, value.size() - open - 1 - tail.size());
        if (!is_number(minutes)) return "dose minutes are not a number";
        set_text(r->dose_minutes, minutes);
        value = value.substr(0, open);
        r->normalized_unit = UNIT_DOSE;
        break;
    }
    default:
        unit_index = ru ? U_FLUX_RU : U_FLUX_EN;
        if (unit != (ru ? FLUX_UNIT_RU : FLUX_UNIT_EN)) return "unit does not belong to the mode";
        r->normalized_unit = UNIT_FLUX;
        break;
    }
    if (!read_number(value, &v)) return "value is not a number";
    set_text(r->value, value);
    set_text(r->unit, unit_in_utf8(unit_index));
    if (r->mode != DIARY_MODE_DOSE) r->dose_minutes.clear();
    double normalized = v * scale;
    r->have_normalized = std::isfinite(normalized);
    r->normalized_value = r->have_normalized ? normalized : 0;
    if (r->mode == DIARY_MODE_DOSE) {
        if (!error.empty()) return "a Dose row has an empty error cell";
        r->stat_error.clear();
        return nullptr;
    }
    set_text(r->stat_error, trim_blanks(error));
    return is_number(r->stat_error) ? nullptr : "error cell is not a number";
}

// The same from a whole record row (opener included, line feed excluded).
const char* parse_record(std::string_view row, int head_language, DiaryRecord* r) {
    bool red = row.starts_with(OPENER_RED);
    Cells cells;
    if (const char* why = split_cells(row.substr(red ? OPENER_RED.size() : OPENER_NORMAL.size()), &cells)) return why;
    return parse_cells(cells, red, head_language, r);
}

bool all_blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}

void emit_piece(DiaryReader* r, DiaryPiece kind, uint64_t offset, std::string_view bytes) {
    if (r->hooks.on_piece) r->hooks.on_piece(r->hooks.ctx, kind, offset, bytes);
}

void malformed(DiaryReader* r, uint64_t offset, const char* why) {
    ++r->malformed_count;
    if (r->hooks.on_malformed) r->hooks.on_malformed(r->hooks.ctx, offset, why);
}

void take_head(DiaryReader* r, std::string_view head) {
    emit_piece(r, DIARY_PIECE_HEAD, 0, head);
    if (head == format_header_block(0)) r->language = 0;
    else if (head == format_header_block(1)) r->language = 1;
    r->head_is_diary = r->language >= 0;
    if (!r->head_is_diary) malformed(r, 0, "the head is not a diary's head");
}

// One whole row: "<tr" up to its "</tr>" and the line feed after it, if any.
// A record row whose cells have been read (why: null, or the reason it is malformed).
void take_record(DiaryReader* r, uint64_t offset, std::string_view row, const char* why) {
    if (why != nullptr) {
        emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
        malformed(r, offset, why);
        return;
    }
    ++r->record_count;
    r->record.offset = offset;  // record.instrument is set where a description row is read
    emit_piece(r, DIARY_PIECE_RECORD, offset, row);
    if (r->hooks.on_record) r->hooks.on_record(r->hooks.ctx, r->record);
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

// A record row as the writer makes it, whole in t from p: its end (past
// "</tr>" and a line feed) with its cells, or 0 when it is anything else or
// not all there yet (the general path then decides).
size_t quick_record(std::string_view t, size_t p, bool at_end, bool red, Cells* cells) {
    size_t q = p + (red ? OPENER_RED.size() : OPENER_NORMAL.size());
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

void take_row(DiaryReader* r, uint64_t offset, std::string_view row) {
    std::string_view body = row.ends_with('\n') ? row.substr(0, row.size() - 1) : row;
    if (body.starts_with(OPENER_NORMAL) || body.starts_with(OPENER_RED)) {
        take_record(r, offset, row, parse_record(body, r->language, &r->record));
        return;
    }
    if (body.starts_with(DESCRIPTION_OPEN)) {
        std::string_view inner = body.substr(DESCRIPTION_OPEN.size());
        if (!inner.ends_with(DESCRIPTION_CLOSE) ||
            inner.substr(0, inner.size() - DESCRIPTION_CLOSE.size()).find('<') != std::string_view::npos) {
            emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
            malformed(r, offset, "description row not as the diary writes it");
            return;
        }
        r->instrument = diary_text_to_utf8(inner.substr(0, inner.size() - DESCRIPTION_CLOSE.size()));
        r->record.instrument = r->instrument;
        emit_piece(r, DIARY_PIECE_DESCRIPTION, offset, row);
        if (r->hooks.on_description) r->hooks.on_description(r->hooks.ctx, offset, r->instrument);
        return;
    }
    if (body.starts_with(COLUMN_OPEN)) {
        if (row == format_column_row(0) || row == format_column_row(1)) {
            emit_piece(r, DIARY_PIECE_COLUMN_ROW, offset, row);
            return;
        }
        emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
        malformed(r, offset, "column row not as the diary writes it");
        return;
    }
    emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
    malformed(r, offset, "not a row the diary writes");
}

// The first "<tr" or "</table>" in t at or after from; npos when none. With
// at_end false, a "<" too close to the end to tell stops the search there
// (*undecided set).
size_t find_tag(std::string_view t, size_t from, bool at_end, bool* undecided, bool rows_only_close,
                bool* is_close) {
    *undecided = false;
    if (is_close) *is_close = false;
    const char* base = t.data();
    size_t n = t.size();
    size_t p = from;
    while (p < n) {
        // Tags are a few bytes apart in rows: a plain loop beats memchr here.
        while (p < n && base[p] != '<') ++p;
        if (p == n) return std::string_view::npos;
        // "<tr", "</tr>" and "</table>" only: the cells' "<td>" and "</td>"
        // are told apart by a byte or two, without a compare.
        char c1 = p + 1 < n ? base[p + 1] : 0, c2 = p + 2 < n ? base[p + 2] : 0, c3 = p + 3 < n ? base[p + 3] : 0;
        if ((c1 == 't' && c2 != 0 && c2 != 'r') || (c1 == '/' && c2 != 0 && c2 != 't') ||
            (c1 == '/' && c2 == 't' && c3 != 0 && c3 != 'r' && c3 != 'a') || (c1 != 0 && c1 != 't' && c1 != '/')) {
            ++p;
            continue;
        }
        std::string_view rest = t.substr(p);
        if (rest.starts_with(ROW_OPEN) || rest.starts_with(TABLE_END)) return p;
        if (rows_only_close && rest.starts_with(ROW_CLOSE)) {
            *is_close = true;
            return p;
        }
        if (!at_end && rest.size() < TABLE_END.size() &&
            (TABLE_END.starts_with(rest) || ROW_OPEN.starts_with(rest) ||
             (rows_only_close && ROW_CLOSE.starts_with(rest)))) {
            *undecided = true;
            return p;
        }
        ++p;
    }
    return std::string_view::npos;
}

// Works through t, the bytes from r->buf_offset on: how many are done with
// (the rest cannot be decided yet).
size_t process(DiaryReader* r, std::string_view t, bool at_end) {
    size_t p = 0;
    bool undecided = false;
    bool is_close = false;
    while (p < t.size() || (at_end && r->state == S_HEAD)) {
        uint64_t at = r->buf_offset + p;
        std::string_view rest = t.substr(p);
        if (r->state == S_HEAD) {
            // Only a tag that begins within the first DIARY_READER_MAX_HEAD
            // bytes ends the head; the same bytes decide it in any chunking.
            size_t limit = DIARY_READER_MAX_HEAD + TABLE_END.size();
            bool window_whole = at_end || t.size() >= limit;
            std::string_view window = t.substr(0, limit);
            size_t q = find_tag(window, 0, window_whole, &undecided, false, nullptr);
            if (q != std::string_view::npos && !undecided && q <= DIARY_READER_MAX_HEAD) {
                take_head(r, t.substr(0, q));
                p = q;
                r->state = S_ROWS;
                continue;
            }
            if (at_end && t.size() <= DIARY_READER_MAX_HEAD) {
                if (!t.empty()) {
                    take_head(r, t);
                    malformed(r, t.size(), "no rows and no footer");
                }
                p = t.size();
                r->state = S_ROWS;
                break;
            }
            if (window_whole) {
                r->gave_up = true;
                r->state = S_GAVE_UP;
                malformed(r, 0, "no diary row or footer in the first 64 KiB: not a diary");
                p = t.size();
            }
            break;
        }
        if (r->state == S_AFTER) {
            if (r->after_footer_offset == DIARY_NO_OFFSET) r->after_footer_offset = at;
            emit_piece(r, DIARY_PIECE_AFTER_FOOTER, at, rest);
            p = t.size();
            break;
        }
        if (r->state == S_FOOTER) {
            size_t done = static_cast<size_t>(at - r->footer_offset);  // footer bytes already passed
            size_t i = 0;
            while (i < rest.size() && done + i < FOOTER.size() && rest[i] == FOOTER[done + i]) ++i;
            if (i > 0) emit_piece(r, DIARY_PIECE_FOOTER, at, rest.substr(0, i));
            p += i;
            if (done + i == FOOTER.size()) {
                r->footer_whole = true;
                r->state = S_AFTER;
            } else if (p < t.size()) {
                r->state = S_AFTER;  // the footer differs from here on
            }
            continue;
        }
        if (r->state == S_SKIP) {
            size_t q = find_tag(t, p, at_end, &undecided, true, &is_close);
            if (q == std::string_view::npos || undecided) {
                // Keep only a possible tag start for the next feed.
                size_t keep = q == std::string_view::npos ? 0 : t.size() - q;
                p = t.size() - keep;
                if (at_end) p = t.size();
                break;
            }
            p = is_close ? q + ROW_CLOSE.size() : q;
            if (is_close && p < t.size() && t[p] == '\n') ++p;
            else if (is_close && p == t.size() && !at_end) {
                p = q;  // wait to see whether a line feed follows
                break;
            }
            r->state = S_ROWS;
            continue;
        }
        // S_ROWS
        bool row_open = rest.starts_with(ROW_OPEN);
        bool table_end = !row_open && rest.starts_with(TABLE_END);
        if (row_open || table_end) r->text_run = DIARY_NO_OFFSET;
        if (table_end) {
            r->footer_offset = at;
            r->state = S_FOOTER;
            continue;
        }
        if (row_open) {
            bool normal = rest.starts_with(OPENER_NORMAL);
            bool red = !normal && rest.starts_with(OPENER_RED);
            if (normal || red) {
                Cells cells;
                size_t end = quick_record(t, p, at_end, red, &cells);
                if (end != 0) {
                    take_record(r, at, t.substr(p, end - p), parse_cells(cells, red, r->language, &r->record));
                    p = end;
                    continue;
                }
            }
            size_t q = find_tag(t, p + ROW_OPEN.size(), at_end, &undecided, true, &is_close);
            if (q == std::string_view::npos || undecided) {
                size_t seen = (q == std::string_view::npos ? t.size() : q) - p;
                if (seen > DIARY_READER_MAX_ROW) {
                    emit_piece(r, DIARY_PIECE_OVERLONG_ROW, at, {});
                    malformed(r, at, "row longer than 64 KiB");
                    r->state = S_SKIP;
                    p += seen;
                    continue;
                }
                if (at_end) {
                    emit_piece(r, DIARY_PIECE_CUT_ROW, at, rest);
                    malformed(r, at, "row cut short by the end of the file");
                    p = t.size();
                }
                break;
            }
            size_t end = q;
            if (is_close) {
                end = q + ROW_CLOSE.size();
                if (end == t.size() && !at_end) break;  // a line feed may follow
                if (end < t.size() && t[end] == '\n') ++end;
            }
            if (end - p > DIARY_READER_MAX_ROW) {
                emit_piece(r, DIARY_PIECE_OVERLONG_ROW, at, {});
                malformed(r, at, "row longer than 64 KiB");
            } else if (!is_close) {
                emit_piece(r, DIARY_PIECE_CUT_ROW, at, t.substr(p, end - p));
                malformed(r, at, "row cut short: another row or the footer begins inside it");
            } else {
                take_row(r, at, t.substr(p, end - p));
            }
            p = end;
            continue;
        }
        if (at_end && rest.size() < TABLE_END.size() && rest.size() >= 2 && TABLE_END.starts_with(rest)) {
            r->footer_offset = at;  // a footer cut short by the end of the file
            emit_piece(r, DIARY_PIECE_FOOTER, at, rest);
            p = t.size();
            break;
        }
        if (at_end && rest.size() < ROW_OPEN.size() && ROW_OPEN.starts_with(rest)) {
            emit_piece(r, DIARY_PIECE_CUT_ROW, at, rest);
            malformed(r, at, "row cut short by the end of the file");
            p = t.size();
            break;
        }
        // Text between rows: passed on once the next tag shows, or in parts
        // when it runs long; reported once, at its start.
        size_t q = find_tag(t, p, at_end, &undecided, false, nullptr);
        bool tag_follows = q != std::string_view::npos && !undecided;
        if (!tag_follows && !at_end) {
            if (t.size() - p <= DIARY_READER_MAX_ROW) break;
            q = t.size() - TABLE_END.size();  // keep what could start a tag
        } else if (q == std::string_view::npos) {
            q = t.size();
        }
        if (q <= p) break;
        std::string_view text = t.substr(p, q - p);
        if (r->text_run == DIARY_NO_OFFSET) {
            r->text_run = at;
            r->text_run_reported = false;
        }
        emit_piece(r, DIARY_PIECE_TEXT, at, text);
        if (!r->text_run_reported && !all_blank(text)) {
            r->text_run_reported = true;
            malformed(r, r->text_run, "text that is not a row");
        }
        if (tag_follows || at_end) r->text_run = DIARY_NO_OFFSET;
        p = q;
        continue;
    }
    return p;
}

// The same over r->buf, keeping what is left.
void process_buf(DiaryReader* r, bool at_end) {
    size_t p = process(r, r->buf, at_end);
    r->buf.erase(0, p);
    r->buf_offset += p;
}

// Bytes of a new block appended to an unfinished piece first: enough for
// any row the writer makes, so the rest of the block is usually read in
// place instead of copied.
constexpr size_t FIRST_TAKE = 4096;

}  // namespace

void diary_reader_init(DiaryReader* r, const DiaryReaderHooks& hooks) {
    r->hooks = hooks;
    r->size = 0;
    r->language = -1;
    r->head_is_diary = false;
    r->record_count = 0;
    r->malformed_count = 0;
    r->footer_offset = DIARY_NO_OFFSET;
    r->footer_whole = false;
    r->after_footer_offset = DIARY_NO_OFFSET;
    r->gave_up = false;
    r->state = S_HEAD;
    r->buf.clear();
    r->buf_offset = 0;
    r->text_run = DIARY_NO_OFFSET;
    r->text_run_reported = false;
    r->record = DiaryRecord{};
    r->instrument.clear();
    r->finished = false;
}

int diary_reader_feed(DiaryReader* r, const char* data, size_t len) {
    if (r->state == S_GAVE_UP || r->finished) return r->gave_up ? 1 : 0;
    r->size += len;
    if (r->state == S_AFTER && r->buf.empty()) {
        // After the footer nothing is parsed: pass the bytes straight on.
        if (len == 0) return 0;
        if (r->after_footer_offset == DIARY_NO_OFFSET) r->after_footer_offset = r->buf_offset;
        emit_piece(r, DIARY_PIECE_AFTER_FOOTER, r->buf_offset, std::string_view(data, len));
        r->buf_offset += len;
        return 0;
    }
    if (!r->buf.empty()) {
        size_t take = len < FIRST_TAKE ? len : FIRST_TAKE;
        r->buf.append(data, take);
        process_buf(r, false);
        if (r->gave_up || take == len) return r->gave_up ? 1 : 0;
        if (r->buf.size() > take) {
            // The unfinished piece began before this block: keep collecting.
            r->buf.append(data + take, len - take);
            process_buf(r, false);
            return r->gave_up ? 1 : 0;
        }
        // What is left lies in this block: read on from there in place.
        size_t from = take - r->buf.size();
        r->buf.clear();
        data += from;
        len -= from;
    }
    size_t p = process(r, std::string_view(data, len), false);
    r->buf_offset += p;
    r->buf.assign(data + p, len - p);
    return r->gave_up ? 1 : 0;
}

void diary_reader_finish(DiaryReader* r) {
    if (r->finished) return;
    r->finished = true;
    if (r->state == S_GAVE_UP) return;
    process_buf(r, true);
}

const char* diary_mode_name(int mode) {
    static const char* const names[5] = {"Scan", "Gamma", "Dose", "Alpha", "Beta"};
    return mode >= 0 && mode < 5 ? names[mode] : "";
}

std::string diary_text_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '&') {
            char32_t c = 0;
            size_t n = read_reference(text.substr(i), &c);
            if (n > 0) {
                utf8_append(&out, c);
                i += n - 1;
                continue;
            }
        }
        if (b < 0x80) out += static_cast<char>(b);
        else utf8_append(&out, cp1251_code_point(b));
    }
    return out;
}
