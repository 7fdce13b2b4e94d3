// The diary's pieces and the record row builder, put together from the
// format's vocabulary (diary_vocabulary.h).
// Pure; any thread.
#include "diary/diary_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diary/diary.h"

static bool russian(int language) { return language == 0; }

// printf into the end of out, however long the result.
static void append_format(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char small[128];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
    } else {
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

std::string format_header_block(int language) {
    std::string s(DIARY_HEAD_START);
    s += russian(language) ? DIARY_TITLE_RU : DIARY_TITLE_EN;
    s += DIARY_HEAD_END;
    return s;
}

std::string format_column_row(int language) {
    return std::string(russian(language) ? DIARY_COLUMN_ROW_RU : DIARY_COLUMN_ROW_EN);
}

std::string diary_escape_text(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        default: s += c;
        }
    }
    return s;
}

std::string format_description_row(std::string_view description) {
    std::string s(DIARY_DESCRIPTION_OPEN);
    s += diary_escape_text(description);
    s += DIARY_DESCRIPTION_CLOSE;
    s += '\n';
    return s;
}

std::string_view diary_footer() { return DIARY_FOOTER; }

// "<td>text</td>"
static void append_cell(std::string& s, std::string_view text) {
    s += DIARY_CELL_OPEN;
    s += text;
    s += DIARY_CELL_CLOSE;
}

// "<td>" printf(format, v) "</td>"
static void append_number_cell(std::string& s, const char* format, double v) {
    s += DIARY_CELL_OPEN;
    append_format(s, format, v);
    s += DIARY_CELL_CLOSE;
}

// Gamma: single precision, at most two steps of 1000, the limit 999.9.
static void append_gamma(std::string& s, const RecordValues& v) {
    float value = static_cast<float>(v.dose_rate);
    int step = 0;
    if (value >= 999.9) {
        value = value / 1000.0f;
        step = 1;
        if (value >= 999.9) {
            value = value / 1000.0f;
            step = 2;
        }
    }
    append_cell(s, diary_words(DIARY_MODE_WORDS[1], v.language));
    append_number_cell(s, value < 10 ? "%4.2f" : value < 100 ? "%4.1f" : "%4.0f", static_cast<double>(value));
    append_cell(s, diary_words(DIARY_GAMMA_UNITS[step], v.language));
}

std::string format_record_row(int number, const RecordValues& v) {
    std::string s;
    s.reserve(200);
    s += v.over_threshold ? DIARY_OPENER_RED : DIARY_OPENER_NORMAL;
    s += DIARY_CELL_OPEN;
    append_format(s, "%d", number);
    s += DIARY_CELL_CLOSE;
    s += DIARY_CELL_OPEN;
    append_format(s, "%02d.%02d.%04d", v.time.day, v.time.month, v.time.year);
    s += DIARY_CELL_CLOSE;
    s += DIARY_CELL_OPEN;
    append_format(s, "%02d:%02d:%02d", v.time.hour, v.time.minute, v.time.second);
    s += DIARY_CELL_CLOSE;
    switch (v.mode) {
    case 0:
        append_cell(s, diary_words(DIARY_MODE_WORDS[0], v.language));
        // Type 9 counts per minute. Every other type shows the rate per
        // second, as the panel does, so the row keeps all its cells.
        if (v.device_type == 9) {
            append_number_cell(s, "%0.0f", v.count_rate * 60);
            append_cell(s, diary_words(DIARY_SCAN_PER_MINUTE, v.language));
        } else {
            append_number_cell(s, "%0.0f", v.count_rate);
            append_cell(s, diary_words(DIARY_SCAN_PER_SECOND, v.language));
        }
        break;
    case 1:
        append_gamma(s, v);
        break;
    case 2:
        append_cell(s, diary_words(DIARY_MODE_WORDS[2], v.language));
        s += DIARY_CELL_OPEN;
        append_format(s, "%0.2f", v.dose);
        s += DIARY_DOSE_MINUTES_OPEN;
        append_format(s, "%0.0f", v.dose_time / 60);
        s += diary_words(DIARY_DOSE_MINUTES_CLOSE, v.language);
        s += DIARY_CELL_CLOSE;
        append_cell(s, diary_words(DIARY_DOSE_UNIT, v.language));
        break;
    case 3:
    case 4:
        append_cell(s, diary_words(DIARY_MODE_WORDS[v.mode], v.language));
        append_number_cell(s, "%0.0f", v.mode == 3 ? v.alpha_flux : v.beta_flux);
        append_cell(s, diary_words(DIARY_FLUX_UNIT, v.language));
        break;
    default:
        break;  // a mode the refresh has not corrected yet: no mode cells
    }
    if (v.mode == 2) append_cell(s, "");
    else append_number_cell(s, "%0.0f", v.stat_error);
    s += DIARY_ROW_CLOSE;
    return s;
}

// Both openers begin "<tr ". Blanks are rare in a diary's rows, so looking
// for the blank with memchr and then at the three bytes before it is much
// faster than stopping at every "<" of every cell.
int count_record_rows(std::string_view text) {
    if (text.size() < 4) return 0;
    int count = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin + 3;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        if (p[-3] == '<' && p[-2] == 't' && p[-1] == 'r') {
            std::string_view rest(p - 3, static_cast<size_t>(end - (p - 3)));
            if (rest.starts_with(DIARY_OPENER_NORMAL) || rest.starts_with(DIARY_OPENER_RED)) ++count;
        }
        ++p;
    }
    return count;
}

bool diary_text_is_diary(std::string_view text) {
    if (text.size() < DIARY_FOOTER_SIZE) return false;
    size_t end = text.find(DIARY_TABLE_END);
    return end == text.size() - DIARY_FOOTER_SIZE && text.substr(end) == DIARY_FOOTER;
}
