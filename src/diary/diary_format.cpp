// The diary's fixed texts and the record row builder. Russian literals are
// Windows-1251 bytes written as escapes so the source stays ASCII.
// Pure; any thread.
#include "diary/diary_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diary/diary.h"

static constexpr std::string_view FOOTER = "</table></body></html>";
static_assert(FOOTER.size() == DIARY_FOOTER_SIZE);
static constexpr std::string_view OPENER_NORMAL = "<tr align = center>";
static constexpr std::string_view OPENER_RED = "<tr style=\"color: #FF0000\">";

static bool russian(int language) { return language == 0; }
static const char* pick(int language, const char* ru, const char* en) {
    return russian(language) ? ru : en;
}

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
    std::string s = "<!DOCTYPE html>\n"
                    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                    "charset=windows-1251\">\n";
    s += pick(language, "<title>\xC6\xF3\xF0\xED\xE0\xEB</title></head>",
              "<title>Diary</title></head>");
    s += "<body>\n<table border=\"1\">\n";
    return s;
}

std::string format_column_row(int language) {
    std::string s = "<tr><td>NN</td>\n";
    if (russian(language)) {
        s += "<td>\xC4\xE0\xF2\xE0</td>\n"
             "<td>\xC2\xF0\xE5\xEC\xFF</td>\n"
             "<td>\xD0\xE5\xE6\xE8\xEC</td>\n"
             "<td>\xC2\xE5\xEB\xE8\xF7\xE8\xED\xE0</td>\n"
             "<td>\xD0\xE0\xE7\xEC.</td>\n"
             "<td>\xD1\xF2\xE0\xF2. \xEF\xEE\xE3\xF0.(%)</td></tr>\n";
    } else {
        s += "<td>Date</td>\n<td>Time</td>\n<td>Mode</td>\n<td>Value</td>\n<td>Unit</td>\n"
             "<td>Disp.(%)</td></tr>\n";
    }
    return s;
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
    std::string s = "<tr><td colspan = \"7\"><p>";
    s += diary_escape_text(description);
    s += "</p></td></tr>\n";
    return s;
}

std::string_view diary_footer() { return FOOTER; }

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
    s += pick(v.language, "<td>\xC3\xE0\xEC\xEC\xE0</td>", "<td>Gamma</td>");
    const char* format = value < 10 ? "<td>%4.2f</td>" : value < 100 ? "<td>%4.1f</td>"
                                                                     : "<td>%4.0f</td>";
    append_format(s, format, static_cast<double>(value));
    static const char* const units_ru[3] = {"<td>\xEC\xEA\xC7\xE2/\xF7</td>",
                                            "<td>\xEC\xC7\xE2/\xF7</td>", "<td>\xC7\xE2/\xF7</td>"};
    static const char* const units_en[3] = {"<td>\xB5Sv/h</td>", "<td>mSv/h</td>",
                                            "<td>Sv/h</td>"};
    s += russian(v.language) ? units_ru[step] : units_en[step];
}

std::string format_record_row(int number, const RecordValues& v) {
    std::string s;
    s.reserve(200);
    s += v.over_threshold ? OPENER_RED : OPENER_NORMAL;
    append_format(s, "<td>%d</td>", number);
    append_format(s, "<td>%02d.%02d.%04d</td><td>%02d:%02d:%02d</td>", v.time.day, v.time.month,
                  v.time.year, v.time.hour, v.time.minute, v.time.second);
    switch (v.mode) {
    case 0:
        s += pick(v.language, "<td>\xCF\xEE\xE8\xF1\xEA</td>", "<td>Scan</td>");
        // Type 9 counts per minute. Every other type shows the rate per
        // second, as the panel does, so the row keeps all its cells.
        if (v.device_type == 9)
            append_format(s, pick(v.language, "<td>%0.0f</td><td>1/\xEC\xE8\xED</td>",
                                  "<td>%0.0f</td><td>1/min</td>"),
                          v.count_rate * 60);
        else
            append_format(s, pick(v.language, "<td>%0.0f</td><td>1/\xF1\xE5\xEA</td>",
                                  "<td>%0.0f</td><td>1/sec</td>"),
                          v.count_rate);
        break;
    case 1:
        append_gamma(s, v);
        break;
    case 2:
        s += pick(v.language, "<td>\xC4\xEE\xE7\xE0</td>", "<td>Dose</td>");
        append_format(s, pick(v.language, "<td>%0.2f(%0.0f \xEC\xE8\xED)</td>",
                              "<td>%0.2f(%0.0f min)</td>"),
                      v.dose, v.dose_time / 60);
        s += pick(v.language, "<td>\xEC\xEA\xC7\xE2</td>", "<td>\xB5Sv</td>");
        break;
    case 3:
    case 4:
        s += v.mode == 3 ? pick(v.language, "<td>\xC0\xEB\xFC\xF4\xE0</td>", "<td>Alpha</td>")
                         : pick(v.language, "<td>\xC1\xE5\xF2\xE0</td>", "<td>Beta</td>");
        append_format(s, "<td>%0.0f</td>", v.mode == 3 ? v.alpha_flux : v.beta_flux);
        s += pick(v.language, "<td>1/\xEC\xE8\xED&#183;\xF1\xEC&#178;</td>",
                  "<td>1/min&#183;cm&#178;</td>");
        break;
    default:
        break;  // a mode the refresh has not corrected yet: no mode cells
    }
    if (v.mode == 2)
        s += "<td></td></tr>";
    else
        append_format(s, "<td>%0.0f</td></tr>", v.stat_error);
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
            if (rest.starts_with(OPENER_NORMAL) || rest.starts_with(OPENER_RED)) ++count;
        }
        ++p;
    }
    return count;
}

bool diary_text_is_diary(std::string_view text) {
    if (text.size() < DIARY_FOOTER_SIZE) return false;
    size_t end = text.find("</table>");
    return end == text.size() - DIARY_FOOTER_SIZE && text.substr(end) == FOOTER;
}
