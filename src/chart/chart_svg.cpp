// The diary chart's SVG. Pure; any thread.
#include "chart/chart_svg.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "chart/chart_axis.h"
#include "chart/report_texts.h"

void chart_options_default(ChartOptions* o) {
    o->mode = 1;
    o->language = 1;
    o->scale = CHART_SCALE_AUTO;
    o->have_from = o->have_to = false;
    o->from = o->to = 0;
    o->title.clear();
    o->width = 960;
    o->height = 480;
    o->left_out = 0;
}

// Length of the UTF-8 sequence at p (at most n bytes left), 0 when it is
// not a well-formed one.
static size_t utf8_length(const unsigned char* p, size_t n) {
    unsigned char c = p[0];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || len > n) return 0;
    for (size_t i = 1; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (len == 2 && c < 0xC2) return 0;                      // overlong
    if (len == 3 && c == 0xE0 && p[1] < 0xA0) return 0;      // overlong
    if (len == 3 && c == 0xED && p[1] >= 0xA0) return 0;     // surrogate
    if (len == 4 && (c > 0xF4 || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)))
        return 0;
    return len;
}

std::string chart_xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        size_t len = utf8_length(p + i, n - i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (len == 1) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
                else if (c == 0x7F) out += ' ';
                else out += static_cast<char>(c);
            }
        } else {
            out.append(text.data() + i, len);
        }
        i += len;
    }
    return out;
}

std::string chart_shorten(std::string_view text, size_t max_chars) {
    size_t chars = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (chars == max_chars) return std::string(text.substr(0, i)) + "…";
        size_t len = utf8_length(p + i, text.size() - i);
        i += len == 0 ? 1 : len;
        ++chars;
    }
    return std::string(text);
}

// A coordinate to a tenth of a pixel, rounded here rather than by printf so
// that every C library writes the same digits.
static void append_coord(std::string& out, double v) {
    if (!(v > -1e9 && v < 1e9)) v = 0;
    long long tenths = std::llround(v * 10);
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    out += std::to_string(tenths / 10);
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
}

// format with each %c replaced by the next coordinate.
static void appendf(std::string& out, const char* format, double a, double b) {
    double v[2] = {a, b};
    int next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 'c' && next < 2) {
            append_coord(out, v[next++]);
            ++p;
        } else {
            out += *p;
        }
    }
}

// Pixels of the plot area inside the picture.
struct Frame {
    double left, top, width, height;
    int64_t t0, t1;
    double lo, hi;
    bool log;
};

static double x_of(const Frame& f, int64_t t) {
    double span = f.t1 > f.t0 ? static_cast<double>(f.t1 - f.t0) : 1;
    return f.left + static_cast<double>(t - f.t0) / span * f.width;
}

static double y_of(const Frame& f, double v) {
    double r;
    if (f.log) {
        double a = std::log10(f.lo), b = std::log10(f.hi);
        r = v > 0 ? (std::log10(v) - a) / (b - a) : 0;  // at or below zero: the bottom edge
    } else {
        r = (v - f.lo) / (f.hi - f.lo);
    }
    if (!(r >= 0)) r = 0;  // also NaN
    if (r > 1) r = 1;
    return f.top + f.height * (1 - r);
}

static void text_at(std::string& out, double x, double y, const char* anchor, const char* extra,
                    const std::string& escaped) {
    appendf(out, "<text x=\"%c\" y=\"%c\" text-anchor=\"", x, y);
    out += anchor;
    out += '"';
    out += extra;
    out += '>';
    out += escaped;
    out += "</text>\n";
}

std::string chart_left_out_text(uint64_t rows, int language) {
    ReportTextId id = RT_LEFT_OUT_MANY;
    if (language == 0) {
        uint64_t last = rows % 10, last2 = rows % 100;
        if (last == 1 && last2 != 11) id = RT_LEFT_OUT_ONE;
        else if (last >= 2 && last <= 4 && (last2 < 12 || last2 > 14)) id = RT_LEFT_OUT_FEW;
    } else if (rows == 1) {
        id = RT_LEFT_OUT_ONE;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, report_text(id, language), static_cast<unsigned long long>(rows));
    return buf;
}

static size_t utf8_chars(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The notes under the chart, as many to a line as fit (by a generous guess
// of a 12 px character's width), each line one <text> whose parts flow, so
// that they never overlap; a note longer than a line is wrapped at its
// blanks onto lines of its own.
struct Note { std::string text; const char* colour; };
static constexpr double NOTE_CHAR = 7.2, NOTE_GAP = 18;

static std::vector<std::string> wrap(const std::string& text, double room) {
    std::vector<std::string> out;
    size_t per_line = static_cast<size_t>(room / NOTE_CHAR);
    std::string line, word;
    auto flush_word = [&] {
        if (word.empty()) return;
        if (!line.empty() && utf8_chars(line) + 1 + utf8_chars(word) > per_line) {
            out.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') flush_word();
        else word += c;
    }
    flush_word();
    if (!line.empty()) out.push_back(line);
    return out;
}

static std::vector<std::vector<Note>> note_lines(const std::vector<Note>& notes, double room) {
    std::vector<std::vector<Note>> lines;
    double used = 0;
    for (const Note& n : notes) {
        double need = static_cast<double>(utf8_chars(n.text)) * NOTE_CHAR;
        if (need > room) {
            for (const std::string& part : wrap(n.text, room)) lines.push_back({Note{part, n.colour}});
            used = room;
        } else if (lines.empty() || used + NOTE_GAP + need > room) {
            lines.push_back({n});
            used = need;
        } else {
            lines.back().push_back(n);
            used += NOTE_GAP + need;
        }
    }
    return lines;
}

// The title over at most max_lines lines of per_line characters: broken
// between instruments (" / ") where it does not fit, an instrument longer
// than a line at its blanks; only what still does not fit is cut, with "…".
static std::vector<std::string> title_lines(const std::string& title, size_t per_line, size_t max_lines) {
    if (utf8_chars(title) <= per_line) return {title};
    std::vector<std::string> lines;
    std::string line;
    auto push = [&] {
        lines.push_back(utf8_chars(line) <= per_line ? line : chart_shorten(line, per_line - 1));
        line.clear();
    };
    for (size_t start = 0;;) {
        size_t cut = title.find(" / ", start);
        std::string part = title.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (!line.empty() && utf8_chars(line) + 3 + utf8_chars(part) <= per_line) {
            line += " / " + part;
        } else {
            if (!line.empty()) push();
            // The part alone, word by word.
            size_t w = 0;
            for (size_t blank; (blank = part.find(' ', w)) != std::string::npos; w = blank + 1) {
                std::string word = part.substr(w, blank - w);
                if (!line.empty() && utf8_chars(line) + 1 + utf8_chars(word) > per_line) push();
                line += (line.empty() ? "" : " ") + word;
            }
            std::string word = part.substr(w);
            if (!line.empty() && utf8_chars(line) + 1 + utf8_chars(word) > per_line) push();
            line += (line.empty() ? "" : " ") + word;
        }
        if (cut == std::string::npos) break;
        start = cut + 3;
    }
    push();
    if (lines.size() > max_lines) {
        // The last line kept takes what is left, cut.
        std::string rest = lines[max_lines - 1];
        for (size_t i = max_lines; i < lines.size(); ++i) rest += " " + lines[i];
        lines.resize(max_lines);
        lines.back() = chart_shorten(rest, per_line - 1);
    }
    return lines;
}

// The document's head: its size, the title for a viewer's tab, the white
// ground and the title over the plot; the number of the title's lines.
static size_t svg_head(std::string& out, const ChartOptions& o, int w, int h) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
                  w, h, w, h);
    out += buf;
    out += "<title>" + chart_xml_escape(chart_shorten(o.title, 2000)) + "</title>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    // A bold 15 px character is about 9 px wide: the title keeps inside,
    // over more lines when it holds several instruments.
    size_t title_chars = static_cast<size_t>((w - 16) / 9);
    std::vector<std::string> titles = title_lines(o.title, title_chars, 3);
    for (size_t i = 0; i < titles.size(); ++i)
        text_at(out, w / 2.0, 22 + 18.0 * static_cast<double>(i), "middle",
                " font-size=\"15\" font-weight=\"bold\"", chart_xml_escape(titles[i]));
    return titles.size();
}

// Time axis: the records' own (those kept), else the asked ends; the
// asked span is said in a note, not drawn as empty room.
static void time_span(const ChartSeries& s, const ChartOptions& o, Frame* f) {
    f->t0 = o.have_from && s.count == 0 ? o.from : s.t_min;
    f->t1 = o.have_to && s.count == 0 ? o.to : s.t_max;
    if (s.count == 0 && !o.have_from) f->t0 = o.have_to ? o.to - 3600 : 0;
    if (s.count == 0 && !o.have_to) f->t1 = f->t0 + 3600;
    if (f->t1 <= f->t0) {  // a single time: half an hour each side
        f->t0 -= 1800;
        f->t1 += 1800;
    }
}

// The value axis: its scale and ends into *f, and the note that tells a
// scale other than the plain linear one (empty when there is none).
static std::string value_scale(const ChartSeries& s, const ChartOptions& o, Frame* f) {
    std::string scale_note;
    ChartValueRange range{s.v_min, s.v_max, s.v_min_positive};
    if (s.count == 0) range = ChartValueRange{0, 1, 1};
    bool log = o.scale == CHART_SCALE_LOG || (o.scale == CHART_SCALE_AUTO && chart_wants_log(range));
    if (log && range.lo_positive <= 0) {
        log = false;
        scale_note = report_text(RT_LINEAR_NOTE, o.language);
    }
    // Values beyond what a double can still subtract are drawn at the edge.
    const double LIMIT = 1e300;
    if (range.lo < -LIMIT) range.lo = -LIMIT;
    if (range.hi > LIMIT) range.hi = LIMIT;
    if (range.lo_positive > LIMIT) range.lo_positive = LIMIT;
    if (range.lo_positive > 0 && range.lo_positive < 1 / LIMIT) range.lo_positive = 1 / LIMIT;
    chart_axis_bounds(range, log, &f->lo, &f->hi);
    f->log = log;
    if (log) {
        scale_note = report_text(RT_LOG_NOTE, o.language);
        if (s.nonpositive > 0)
            scale_note += std::string("; ") + report_text(RT_NONPOSITIVE_NOTE, o.language);
    }
    return scale_note;
}

// The notes under the plot, in lines that fit room. Most needed first: on a
// small chart the explanations of the band and the scale give way to the
// plot; the rows left out and the red never do.
static std::vector<std::vector<Note>> chart_notes(const ChartOptions& o, const ChartPlot& plot,
                                                  const std::string& scale_note, double room, int h) {
    bool band = false;
    for (const std::vector<ChartColumn>& run : plot.runs)
        for (const ChartColumn& c : run) band = band || c.count > 1;
    std::vector<Note> notes;
    if (o.left_out > 0) notes.push_back(Note{chart_left_out_text(o.left_out, o.language), CHART_LEFT_OUT_COLOUR});
    if (!plot.red.empty()) notes.push_back(Note{report_text(RT_OVER_NOTE, o.language), CHART_RED_COLOUR});
    if (o.have_from || o.have_to) {
        auto when = [](int64_t t) {
            std::string text = civil_format_time(t);
            size_t at = text.find('T');
            if (at != std::string::npos) text[at] = ' ';
            return text;
        };
        std::string asked = std::string(report_text(RT_ASKED, o.language)) + ":";
        if (o.have_from) asked += std::string(" ") + report_text(RT_FROM, o.language) + " " + when(o.from);
        if (o.have_to) asked += std::string(" ") + report_text(RT_UNTIL, o.language) + " " + when(o.to);
        notes.push_back(Note{asked, "#555555"});
    }
    size_t kept = notes.size();
    if (band) notes.push_back(Note{report_text(RT_BAND_NOTE, o.language), "#555555"});
    if (!scale_note.empty()) notes.push_back(Note{scale_note, "#555555"});
    size_t most_rows = h >= 400 ? 4 : h >= 300 ? 3 : 2;
    std::vector<std::vector<Note>> lines = note_lines(notes, room);
    while (lines.size() > most_rows && notes.size() > kept) {
        notes.pop_back();
        lines = note_lines(notes, room);
    }
    return lines;
}

// Grid and ticks: at most one value tick per 24 px of height, one time
// tick per 110 px of width.
static void grid_and_ticks(std::string& out, const Frame& f, int w) {
    out += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    int value_rows = static_cast<int>(f.height / 24) + 1;
    std::vector<ChartTick> vt = chart_value_ticks(f.lo, f.hi, f.log, value_rows < 9 ? value_rows : 9);
    int tick_cols = static_cast<int>(f.width / 110);
    std::vector<ChartTick> tt = chart_time_ticks(f.t0, f.t1, tick_cols < 2 ? 2 : tick_cols);
    if (tt.empty()) {
        // No round time fits a narrow chart: its two ends, as dates (and
        // times when they share one).
        std::string a = civil_format_time(f.t0), b = civil_format_time(f.t1);
        bool same_day = a.substr(0, 10) == b.substr(0, 10);
        tt.push_back(ChartTick{static_cast<double>(f.t0), same_day ? a.substr(11, 5) : a.substr(0, 10),
                               same_day ? a.substr(0, 10) : ""});
        tt.push_back(ChartTick{static_cast<double>(f.t1), same_day ? b.substr(11, 5) : b.substr(0, 10), ""});
    }
    for (const ChartTick& t : vt) {
        double y = y_of(f, t.at);
        appendf(out, "<line x1=\"%c\" y1=\"%c\" ", f.left, y);
        appendf(out, "x2=\"%c\" y2=\"%c\"/>\n", f.left + f.width, y);
    }
    for (const ChartTick& t : tt) {
        double x = x_of(f, static_cast<int64_t>(t.at));
        appendf(out, "<line x1=\"%c\" y1=\"%c\" ", x, f.top);
        appendf(out, "x2=\"%c\" y2=\"%c\"/>\n", x, f.top + f.height);
    }
    out += "</g>\n";
    for (const ChartTick& t : vt)
        text_at(out, f.left - 6, y_of(f, t.at) + 4, "end", "", chart_xml_escape(t.label));
    for (const ChartTick& t : tt) {
        double x = x_of(f, static_cast<int64_t>(t.at));
        // A label at either end of the picture keeps inside it.
        const char* anchor = x + 36 > w ? "end" : x < 36 ? "start" : "middle";
        text_at(out, x, f.top + f.height + 16, anchor, "", chart_xml_escape(t.label));
        if (!t.label2.empty())
            text_at(out, x, f.top + f.height + 30, anchor, "", chart_xml_escape(t.label2));
    }
}

// The plot's frame and the value axis's name beside it.
static void frame_and_axis_name(std::string& out, const Frame& f, const ChartOptions& o) {
    std::string axis_name = std::string(report_mode_name(o.mode, o.language)) + ", " +
                            report_mode_unit(o.mode, o.language);
    appendf(out, "<rect x=\"%c\" y=\"%c\" ", f.left, f.top);
    appendf(out, "width=\"%c\" height=\"%c\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n",
            f.width, f.height);
    std::string turn;
    appendf(turn, " transform=\"rotate(-90 %c %c)\"", 16.0, f.top + f.height / 2);
    text_at(out, 16, f.top + f.height / 2, "middle", turn.c_str(), chart_xml_escape(axis_name));
}

static void notes_text(std::string& out, const std::vector<std::vector<Note>>& lines, double notes_x,
                       const Frame& f) {
    char buf[256];
    for (size_t i = 0; i < lines.size(); ++i) {
        appendf(out, "<text x=\"%c\" y=\"%c\">", notes_x,
                f.top + f.height + 48 + 14.0 * static_cast<double>(i));
        for (size_t j = 0; j < lines[i].size(); ++j) {
            std::snprintf(buf, sizeof buf, "<tspan%s fill=\"%s\">", j > 0 ? " dx=\"18\"" : "",
                          lines[i][j].colour);
            out += buf + chart_xml_escape(lines[i][j].text) + "</tspan>";
        }
        out += "</text>\n";
    }
}

// The band from each column's minimum to its maximum, under the line of
// its medians; gaps break both. A run of one column is a narrow bar. Its
// outline, as wide as the line, keeps a median at an extreme inside it.
static void band(std::string& out, const Frame& f, const ChartPlot& plot) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<g fill=\"%s\" stroke=\"%s\" stroke-width=\"2\" stroke-linejoin=\"round\">\n",
                  CHART_BAND_COLOUR, CHART_BAND_COLOUR);
    out += buf;
    for (const std::vector<ChartColumn>& run : plot.runs) {
        if (run.size() == 1) {
            const ChartColumn& c = run[0];
            if (c.hi <= c.lo) continue;
            double x = x_of(f, c.t), top = y_of(f, c.hi);
            appendf(out, "<rect x=\"%c\" y=\"%c\" ", x - 1.5, top);
            appendf(out, "width=\"%c\" height=\"%c\"/>\n", 3.0, y_of(f, c.lo) - top);
            continue;
        }
        out += "<polygon points=\"";
        for (const ChartColumn& c : run) appendf(out, "%c,%c ", x_of(f, c.t), y_of(f, c.hi));
        for (size_t i = run.size(); i-- > 0;) appendf(out, "%c,%c ", x_of(f, run[i].t), y_of(f, run[i].lo));
        out.back() = '"';
        out += "/>\n";
    }
    out += "</g>\n";
}

static void median_line(std::string& out, const Frame& f, const ChartPlot& plot) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<g fill=\"none\" stroke=\"%s\" stroke-width=\"2\" stroke-linejoin=\"round\">\n",
                  CHART_LINE_COLOUR);
    out += buf;
    std::string dots;
    for (const std::vector<ChartColumn>& run : plot.runs) {
        if (run.size() == 1) {  // a lone column between gaps: a dot
            appendf(dots, "<circle cx=\"%c\" cy=\"%c\" r=\"2\"/>\n", x_of(f, run[0].t),
                    y_of(f, run[0].median));
            continue;
        }
        out += "<polyline points=\"";
        for (const ChartColumn& c : run) appendf(out, "%c,%c ", x_of(f, c.t), y_of(f, c.median));
        out.back() = '"';
        out += "/>\n";
    }
    out += "</g>\n";
    if (!dots.empty()) {
        std::snprintf(buf, sizeof buf, "<g fill=\"%s\">\n", CHART_LINE_COLOUR);
        out += buf + dots + "</g>\n";
    }
}

// The records over threshold, on top of everything.
static void red_markers(std::string& out, const Frame& f, const ChartPlot& plot) {
    if (plot.red.empty()) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "<g fill=\"%s\">\n", CHART_RED_COLOUR);
    out += buf;
    for (const ChartPoint& p : plot.red)
        appendf(out, "<circle cx=\"%c\" cy=\"%c\" r=\"3.5\"/>\n", x_of(f, p.t), y_of(f, p.v));
    out += "</g>\n";
}

std::string chart_svg(const ChartSeries& s, const ChartOptions& o) {
    std::string out;
    int w = o.width < CHART_MIN_WIDTH ? CHART_MIN_WIDTH : o.width > CHART_MAX_WIDTH ? CHART_MAX_WIDTH : o.width;
    int h = o.height < CHART_MIN_HEIGHT ? CHART_MIN_HEIGHT
            : o.height > CHART_MAX_HEIGHT ? CHART_MAX_HEIGHT : o.height;
    size_t title_rows = svg_head(out, o, w, h);
    Frame f{80, 40 + 18.0 * static_cast<double>(title_rows - 1), w - 80.0 - 24, 0, 0, 0, 0, 1, false};
    time_span(s, o, &f);
    std::string scale_note = value_scale(s, o, &f);

    // The columns first: the notes they bring decide the room under the plot.
    ChartPlot plot;
    if (s.count > 0) plot = chart_series_plot(s, f.t0, f.t1, static_cast<int>(f.width));
    double notes_x = w < 640 ? 16 : f.left, room = w - notes_x - 8;
    std::vector<std::vector<Note>> lines = chart_notes(o, plot, scale_note, room, h);
    size_t note_rows = lines.size() < 1 ? 1 : lines.size();
    f.height = h - f.top - (48.0 + 14.0 * static_cast<double>(note_rows));
    if (f.height < 40) f.height = 40;

    grid_and_ticks(out, f, w);
    frame_and_axis_name(out, f, o);
    notes_text(out, lines, notes_x, f);
    if (s.count == 0) {
        text_at(out, f.left + f.width / 2, f.top + f.height / 2, "middle", " font-size=\"16\"",
                chart_xml_escape(report_text(RT_NO_RECORDS, o.language)));
        out += "</svg>\n";
        return out;
    }
    band(out, f, plot);
    median_line(out, f, plot);
    red_markers(out, f, plot);
    out += "</svg>\n";
    return out;
}
