// `dosilink-cli diary report`: one self-contained HTML page about a diary, in
// its language, readable on a phone as on a desktop: instruments, time span,
// per mode the records, minimum, median, 95th percentile, maximum and when,
// mean, time over threshold (also as a share of the span) and the rises into
// it, a per-day table when the records cover more than one day, the dose
// accumulated over the span, and each mode's chart inline, scaled to the
// page. One streaming pass, optionally within --from/--to. Main thread,
// and while it reads, one thread for the figures and one for each mode's
// chart series (BatchFeed).
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chart/chart_axis.h"
#include "chart/chart_titles.h"
#include "cli/diary/chart_input.h"
#include "cli/diary/record_filter.h"
#include "chart/chart_svg.h"
#include "cli/cli.h"
#include "chart/diary_stats.h"
#include "chart/report_texts.h"

// The figures and each mode's chart series are gathered on threads of their
// own while the main thread reads the diary (the series of different modes
// have nothing to do with each other; all take about as long as the reading).
// What each is to take goes over in batches, in the diary's order, so both
// come out the same as if gathered here. A feed's fields are guarded by its
// lock; what it feeds (the stats, the series) is its thread's from start
// to stop.
template <typename T>
struct BatchFeed {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<T> filling;  // the main thread's
    std::vector<T> pending;  // handed over, not yet taken
    bool has_pending = false;
    bool stop = false;
};
constexpr size_t FEED_BATCH = 4096;

template <typename T, typename Take>
static void feed_main(BatchFeed<T>* f, Take take) {
    std::vector<T> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(f->lock);
            f->changed.wait(hold, [f] { return f->has_pending || f->stop; });
            if (!f->has_pending) return;
            batch.swap(f->pending);
            f->has_pending = false;
        }
        f->changed.notify_all();
        for (T& item : batch) take(item);
        batch.clear();
    }
}

template <typename T>
static void feed_hand_over(BatchFeed<T>* f) {
    {
        std::unique_lock<std::mutex> hold(f->lock);
        f->changed.wait(hold, [f] { return !f->has_pending; });
        f->filling.swap(f->pending);
        f->has_pending = true;
    }
    f->changed.notify_all();
    f->filling.clear();
    f->filling.reserve(FEED_BATCH);
}

template <typename T>
static void feed_push(BatchFeed<T>* f, T&& item) {
    f->filling.push_back(std::move(item));
    if (f->filling.size() >= FEED_BATCH) feed_hand_over(f);
}

// Once everything handed over is taken; what it fed is the main thread's again.
template <typename T>
static void feed_stop(BatchFeed<T>* f) {
    if (!f->filling.empty()) feed_hand_over(f);
    {
        std::lock_guard<std::mutex> hold(f->lock);
        f->stop = true;
    }
    f->changed.notify_all();
    f->thread.join();
}

struct SeriesPoint {
    int64_t t;
    double v;
    bool red;
};

// One call of diary_stats_*, its text moved along when it has one.
enum StatsCall { STATS_ADD, STATS_DOSE, STATS_DOSE_INSTRUMENT, STATS_INSTRUMENT };
struct StatsItem {
    StatsCall call;
    int mode;
    bool dated, have_value, red;
    int64_t t;
    double v, minutes;
    std::string text;  // STATS_INSTRUMENT; STATS_DOSE_INSTRUMENT: the instrument of the Dose rows that follow
};

struct ReportRun {
    BatchFeed<SeriesPoint>* series_feeds = nullptr;  // one per mode, started at its first point
    BatchFeed<StatsItem>* stats_feed = nullptr;
    std::string dose_instrument;  // the last one told to the stats' thread
    bool have_dose_instrument = false;
    FilterTimeRange range;
    DiaryStats stats;
    ChartSeries series[5];
    ChartTitles titles[5];
    uint64_t votes[2] = {0, 0};
    CliVerdict verdict;
    uint64_t left_out = 0;        // parts of the diary that could not be read; the page says how many
    std::string last_instrument;  // with --from/--to: the one in force for the last row kept
    bool have_last_instrument = false;
};

static void report_malformed(void* ctx, uint64_t offset, const char* why) {
    cli_verdict_malformed(&static_cast<ReportRun*>(ctx)->verdict, offset, why);
}

// The page's line on what could not be read, in its language.
static std::string left_out_line(uint64_t n, int lang) {
    // The Russian sentence puts the number after a colon and so needs no plural forms; the English
    // one has its own wording for 1.
    std::string count = std::to_string(n);
    std::string text = lang == 0 ? "Частей дневника, которые не удалось прочитать (пропущены): " + count
                                 : (n == 1 ? "1 part of the diary could not be read and is left out"
                                           : count + " parts of the diary could not be read and are left out");
    return "<p id=\"left-out\">" + chart_xml_escape(text) + "</p>\n";
}

static void report_record(void* ctx, const DiaryRecord& r) {
    ReportRun* p = static_cast<ReportRun*>(ctx);
    if (r.language == 0 || r.language == 1) ++p->votes[r.language];
    int64_t t = 0;
    bool dated = filter_record_time(r, &t);
    bool ranged = p->range.have_from || p->range.have_to;
    // A row whose time is not a real one is in no span asked for.
    if (ranged && (!dated || !filter_time_range_keeps(p->range, t))) return;
    if (ranged && (!p->have_last_instrument || r.instrument != p->last_instrument)) {
        // Within a span, the instruments are those of the rows kept.
        p->last_instrument.assign(r.instrument);
        p->have_last_instrument = true;
        if (!r.instrument.empty())
            feed_push(p->stats_feed, StatsItem{STATS_INSTRUMENT, 0, false, false, false, 0, 0, 0, p->last_instrument});
    }
    feed_push(p->stats_feed, StatsItem{STATS_ADD, r.mode, dated, r.have_normalized, r.over_threshold, t,
                                       r.normalized_value, 0, {}});
    if (r.mode == DIARY_MODE_DOSE && r.have_normalized && !r.dose_minutes.empty()) {
        double minutes = std::strtod(std::string(r.dose_minutes).c_str(), nullptr);
        if (std::isfinite(minutes)) {
            if (!p->have_dose_instrument || r.instrument != p->dose_instrument) {
                p->dose_instrument.assign(r.instrument);
                p->have_dose_instrument = true;
                feed_push(p->stats_feed,
                          StatsItem{STATS_DOSE_INSTRUMENT, 0, false, false, false, 0, 0, 0, p->dose_instrument});
            }
            feed_push(p->stats_feed, StatsItem{STATS_DOSE, r.mode, dated, false, false, t, r.normalized_value,
                                               minutes, {}});
        }
    }
    if (r.mode < 0 || r.mode > 4 || !dated || !r.have_normalized) return;
    BatchFeed<SeriesPoint>* feed = &p->series_feeds[r.mode];
    if (!feed->thread.joinable()) {
        ChartSeries* series = &p->series[r.mode];
        feed->filling.reserve(FEED_BATCH);
        feed->thread = std::thread([feed, series] {
            feed_main(feed, [series](SeriesPoint& x) { chart_series_add(series, x.t, x.v, x.red); });
        });
    }
    feed_push(feed, SeriesPoint{t, r.normalized_value, r.over_threshold});
    chart_titles_see(&p->titles[r.mode], r.instrument);
}

static void report_description(void* ctx, uint64_t, const std::string& text) {
    ReportRun* p = static_cast<ReportRun*>(ctx);
    if (!p->range.have_from && !p->range.have_to)
        feed_push(p->stats_feed, StatsItem{STATS_INSTRUMENT, 0, false, false, false, 0, 0, 0, text});
}

// Times as people write them: "2026-12-22 08:01:52".
static std::string time_text(int64_t t) {
    CivilTime c = civil_from_seconds(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d:%02d",
                  static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

static std::string date_text(int64_t day) {
    CivilTime c = civil_from_seconds(day * DIARY_SECONDS_PER_DAY);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                  c.day);
    return buf;
}

// Seconds as H:MM:SS (hours may pass 24).
static std::string duration_text(double seconds) {
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // values.
    if (!(seconds > 0)) return "0:00:00";
    // The cap keeps the conversion to long long in range, even for infinity.
    if (seconds > 9e15) seconds = 9e15;
    // Adding a half rounds to the nearest second: 3661.5 becomes 3662 and prints as 1:01:02. Hours
    // are not wrapped, so 90000 prints as 25:00:00.
    long long s = static_cast<long long>(seconds + 0.5);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// A share in percent with one decimal; the red time's last interval may
// reach past the last record, so it is capped at the whole span.
static std::string share_text(double over, double span) {
    // A diary with no times, or with a single one, has a span of 0 and gets a dash instead of a
    // division by zero. Otherwise 90 seconds over in a span of 3600 give "2.5 %".
    if (!(span > 0)) return "—";
    double p = over / span * 100;
    if (p > 100) p = 100;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %%", p);
    return buf;
}

// A mean to as many decimals as the values it is of (rounded here, so that
// every C library writes the same digits), trailing zeros dropped; values
// of more decimals, or huge ones, as a table shows any number.
static std::string mean_text(double mean, int decimals) {
    static const double SCALE[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals < 0 || decimals > 6 || !(std::fabs(mean) * SCALE[decimals] < 1e15)) return chart_format_number(mean);
    double scale = SCALE[decimals];
    long long n = std::llround(mean * scale);
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (decimals > 0) {
        if (digits.size() <= static_cast<size_t>(decimals))
            digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    return (n < 0 ? "-" : "") + digits;
}

// A cell, labelled for the narrow layout where each row stands as a card.
static std::string cell(const std::string& escaped, const std::string& label, const char* cls = nullptr) {
    // Text and label are inserted as they are, so the caller must have escaped both. An empty
    // label leaves the attribute out, and the narrow layout then shows no label for that cell.
    std::string h = "<td";
    if (cls) h += std::string(" class=\"") + cls + "\"";
    if (!label.empty()) h += " data-label=\"" + label + "\"";
    return h + ">" + escaped + "</td>";
}

static std::string printf_text(const char* format, const char* a, const char* b = "") {
    char buf[1024];
    // The format comes from the text table and may use at most two %s; with only one, b is
    // ignored. A result longer than 1023 bytes is cut. The result is not escaped, which is left to
    // the caller.
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

static std::string printf_count(const char* format, uint64_t n) {
    char buf[1024];
    // The format must take exactly one unsigned long long, matching the cast.
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned long long>(n));
    return buf;
}

// Whether the medians and percentiles shown are exact, else the largest
// relative error among them.
struct Accuracy {
    // Stays true until an inexact quantile is seen, so a table without any values also counts as
    // exact.
    bool exact = true;
    double worst = 0;
};

static void accuracy_see(Accuracy* a, const DiaryQuantile& q) {
    if (!q.have || q.exact) return;
    a->exact = false;
    // The error is taken relative to the value: 0.002 on a median of 0.20 is 0.01. For a value of
    // 0 there is no such ratio, so it adds nothing to the worst case, though the figures still
    // count as inexact.
    double rel = q.value != 0 ? q.error / std::fabs(q.value) : 0;
    if (rel > a->worst) a->worst = rel;
}

static std::string accuracy_text(const Accuracy& a, int lang) {
    if (a.exact) return chart_xml_escape(report_text(RT_QUANTILES_EXACT, lang));
    char pct[32];
    // The fraction is shown in percent with two significant digits, so 0.0123 prints as 1.2.
    // Anything below 0.01 percent is raised to 0.01, so that a tiny error is not printed in
    // exponent form.
    std::snprintf(pct, sizeof pct, "%.2g", a.worst * 100 < 0.01 ? 0.01 : a.worst * 100);
    return chart_xml_escape(printf_text(report_text(RT_QUANTILES_WITHIN, lang), pct));
}

// Narrow screens: every table row becomes a card of label-value lines, so
// nothing reaches past the right edge; the charts follow the page's width
// through their viewBox, and on a phone each is its narrow drawing.
constexpr int REPORT_NARROW_CHART_WIDTH = 344, REPORT_NARROW_CHART_HEIGHT = 320;
static const char* STYLE =
    "*{box-sizing:border-box}"
    "body{font-family:sans-serif;margin:16px;color:#111;line-height:1.35}"
    "p,li,h1,figcaption{overflow-wrap:anywhere}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:24px}h3{font-size:15px;margin-top:18px}"
    "table{border-collapse:collapse}td,th{border:1px solid #999;padding:3px 8px;vertical-align:top}"
    "th{background:#eee;text-align:left}td.n{text-align:right;white-space:nowrap}"
    "tr.total td{font-weight:bold}p.note{font-size:13px;color:#333;max-width:60em}"
    "figure{margin:12px 0}figcaption{font-weight:bold;margin-bottom:4px}"
    "svg{display:block;width:100%;height:auto}"
    ".chart-narrow{display:none}@media (max-width:640px){.chart-wide{display:none}.chart-narrow{display:block}}"
    "@media (max-width:1000px){body{margin:8px}"
    "table.cards,table.cards tbody,table.cards tr,table.cards td{display:block;width:100%}"
    "table.cards thead{display:none}table.cards tr{border:1px solid #999;margin:0 0 8px}"
    "table.cards td{border:0;border-bottom:1px solid #ddd;display:flex;"
    "justify-content:space-between;gap:12px;text-align:right;white-space:normal}"
    "table.cards td:last-child{border-bottom:0}"
    "table.cards td[data-label]::before{content:attr(data-label);font-weight:bold;"
    "text-align:left;flex:0 1 auto}"
    "table.cards td{overflow-wrap:anywhere}}";

// The page's head, its heading and the count of what could not be read,
// which has its place at the top.
static void report_head(std::string& h, const ReportRun& run, int lang, const std::string& file_name) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    h += "<!DOCTYPE html>\n<html lang=\"";
    h += lang == 0 ? "ru" : "en";
    h += "\"><head><meta charset=\"utf-8\"/>"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/><title>" +
         E(RT_REPORT_TITLE) + " — " + chart_xml_escape(file_name) + "</title>\n<style>" + STYLE +
         "</style></head>\n<body>\n";
    h += "<h1>" + E(RT_REPORT_TITLE) + "</h1>\n<p>" + chart_xml_escape(file_name) + "</p>\n";
    if (run.left_out > 0) h += left_out_line(run.left_out, lang);
}

static void report_instruments(std::string& h, const DiaryStats& s, int lang) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    h += "<h2>" + E(RT_INSTRUMENTS) + "</h2>\n<ul id=\"instruments\">\n";
    if (s.instruments.empty()) h += "<li>" + E(RT_NO_INSTRUMENT) + "</li>\n";
    for (const std::string& name : s.instruments) h += "<li>" + chart_xml_escape(name) + "</li>\n";
    if (s.more_instruments > 0)
        h += "<li>" + chart_xml_escape(printf_count(report_text(RT_MORE_INSTRUMENTS, lang),
                                                    s.more_instruments)) + "</li>\n";
    h += "</ul>\n";
}

// The records' time span, and the one asked for with --from/--to.
static void report_span(std::string& h, const ReportRun& run, int lang) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    const DiaryStats& s = run.stats;
    h += "<h2>" + E(RT_TIME_SPAN) + "</h2>\n<p id=\"span\">";
    if (s.have_time)
        h += time_text(s.t_min) + " " + E(RT_SPAN_TO) + " " + time_text(s.t_max);
    else
        h += "—";
    h += "</p>\n";
    if (run.range.have_from || run.range.have_to) {
        h += "<p id=\"asked\">" + E(RT_ASKED) + ":";
        if (run.range.have_from) h += " " + E(RT_FROM) + " " + time_text(run.range.from);
        if (run.range.have_to) h += " " + E(RT_UNTIL) + " " + time_text(run.range.to);
        h += "</p>\n";
    }
}

// The table of the modes' figures; how exact its medians and percentiles are.
static Accuracy report_modes(std::string& h, const DiaryStats& s, int lang) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    double span = s.have_time ? static_cast<double>(s.t_max - s.t_min) : 0;

    const ReportTextId columns[] = {RT_MODE,  RT_COUNT,       RT_UNIT, RT_MINIMUM,
                                    RT_MEDIAN, RT_P95,        RT_MAXIMUM, RT_TIME_OF_MAX,
                                    RT_MEAN,  RT_OVER_TIME,   RT_OVER_SHARE, RT_CROSSINGS};
    std::string label[12];
    for (int i = 0; i < 12; ++i) label[i] = E(columns[i]);
    h += "<h2>" + E(RT_RECORDS) + "</h2>\n<table id=\"modes\" class=\"cards\">\n<thead><tr>";
    for (const std::string& l : label) h += "<th>" + l + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    Accuracy accuracy;
    for (int m = 0; m < 5; ++m) {
        const DiaryModeStats& ms = s.mode[m];
        if (ms.records == 0) continue;
        double over = diary_stats_over_seconds(ms);
        h += "<tr id=\"mode-" + std::string(diary_mode_name(m)) + "\">" +
             cell(chart_xml_escape(report_mode_name(m, lang)), label[0]) +
             cell(std::to_string(ms.records), label[1], "n") +
             cell(chart_xml_escape(report_mode_unit(m, lang)), label[2]);
        if (ms.valued > 0) {
            DiaryQuantile median, p95;
            diary_sketch_figures(ms.values, &median, &p95);
            accuracy_see(&accuracy, median);
            accuracy_see(&accuracy, p95);
            h += cell(chart_format_number(ms.min), label[3], "n") +
                 cell(chart_format_number(median.value), label[4], "n") +
                 cell(chart_format_number(p95.value), label[5], "n") +
                 cell(chart_format_number(ms.max), label[6], "n") +
                 cell(ms.have_max_t ? time_text(ms.max_t) : "—", label[7]) +
                 cell(mean_text(ms.mean, ms.decimals), label[8], "n");
        } else {
            for (int i = 3; i <= 8; ++i) h += cell("—", label[i]);
        }
        h += cell(duration_text(over), label[9], "n") + cell(share_text(over, span), label[10], "n") +
             cell(std::to_string(ms.crossings), label[11], "n") + "</tr>\n";
        if (ms.valued < ms.records)
            h += "<tr>" + cell("", "") + cell(std::to_string(ms.records - ms.valued), label[1], "n") +
                 "<td colspan=\"10\">" + E(RT_NO_VALUE) + "</td></tr>\n";
    }
    if (s.unknown_mode > 0)
        h += "<tr>" + cell(E(RT_UNKNOWN_MODE), label[0]) +
             cell(std::to_string(s.unknown_mode), label[1], "n") + "<td colspan=\"10\"></td></tr>\n";
    h += "<tr class=\"total\">" + cell(E(RT_ALL_RECORDS), "") +
         cell(std::to_string(s.total), label[1], "n") + "<td colspan=\"10\"></td></tr>\n</tbody></table>\n";
    return accuracy;
}

// Per day, for each mode whose records fall on more than one date.
static std::string report_days(const DiaryStats& s, int lang) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    std::string days_html;
    const ReportTextId day_columns[] = {RT_DATE, RT_COUNT, RT_MINIMUM, RT_MEDIAN, RT_MAXIMUM,
                                        RT_OVER_TIME};
    std::string day_label[6];
    for (int i = 0; i < 6; ++i) day_label[i] = E(day_columns[i]);
    for (int m = 0; m < 5; ++m) {
        const DiaryModeStats& ms = s.mode[m];
        if (ms.days.size() + (ms.other.records > 0 ? 1 : 0) < 2) continue;
        days_html += "<h3>" + chart_xml_escape(printf_text(report_text(RT_PER_DAY, lang),
                                                           report_mode_name(m, lang))) +
                     "</h3>\n<table id=\"days-" + std::string(diary_mode_name(m)) +
                     "\" class=\"cards\">\n<thead><tr>";
        for (const std::string& l : day_label) days_html += "<th>" + l + "</th>";
        days_html += "</tr></thead>\n<tbody>\n";
        Accuracy day_accuracy;
        for (const DiaryDayFigures& d : diary_stats_days(ms)) {
            accuracy_see(&day_accuracy, d.median);
            days_html += "<tr>" + cell(date_text(d.day), day_label[0]) +
                         cell(std::to_string(d.records), day_label[1], "n");
            if (d.have_value)
                days_html += cell(chart_format_number(d.min), day_label[2], "n") +
                             cell(chart_format_number(d.median.value), day_label[3], "n") +
                             cell(chart_format_number(d.max), day_label[4], "n");
            else
                days_html += cell("—", day_label[2]) + cell("—", day_label[3]) + cell("—", day_label[4]);
            days_html += cell(duration_text(d.over_seconds), day_label[5], "n") + "</tr>\n";
        }
        days_html += "</tbody></table>\n";
        if (!day_accuracy.exact) days_html += "<p class=\"note\">" + accuracy_text(day_accuracy, lang) + "</p>\n";
        if (ms.other.records > 0)
            days_html += "<p class=\"note\">" +
                         chart_xml_escape(printf_count(report_text(RT_MORE_DAYS, lang), ms.other.records)) +
                         "</p>\n";
    }
    return days_html;
}

static void report_dose(std::string& h, const DiaryStats& s, int lang) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    if (s.mode[DIARY_MODE_DOSE].records == 0) return;
    const DiaryDoseRun& d = s.dose;
    h += "<h2>" + E(RT_DOSE_HEADING) + "</h2>\n<div id=\"dose\">\n";
    if (d.pairs > 0) {
        h += "<p><strong>" +
             chart_xml_escape(printf_text(report_text(RT_DOSE_TOTAL, lang),
                                          chart_format_number(d.accumulated).c_str())) +
             "</strong></p>\n<p class=\"note\">" + E(RT_DOSE_HOW);
        if (d.clearings > 0)
            h += " " + chart_xml_escape(printf_count(report_text(RT_DOSE_CLEARINGS, lang), d.clearings));
        if (d.instrument_changes > 0)
            h += " " + chart_xml_escape(printf_count(report_text(RT_DOSE_INSTRUMENTS, lang),
                                                     d.instrument_changes));
        if (d.doubtful > 0)
            h += " " + chart_xml_escape(printf_count(report_text(RT_DOSE_DOUBTFUL, lang), d.doubtful));
        h += "</p>\n";
    } else if (d.rows == 1) {
        h += "<p>" + chart_xml_escape(printf_text(report_text(RT_DOSE_ONE_ROW, lang),
                                                  chart_format_number(d.prev_dose).c_str(),
                                                  chart_format_number(d.prev_minutes).c_str())) +
             "</p>\n";
    } else {
        h += "<p>" + E(RT_DOSE_NO_PAIR) + "</p>\n";
    }
    h += "</div>\n";
}

// A chart per mode that has records.
static void report_charts(std::string& h, const ReportRun& run, int lang) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    bool any = false;
    for (int m = 0; m < 5; ++m) {
        if (run.series[m].count == 0) continue;
        if (!any) h += "<h2>" + E(RT_CHARTS) + "</h2>\n";
        any = true;
        ChartOptions o;
        chart_options_default(&o);
        o.mode = m;
        o.language = lang;
        // The page says once what was asked; the charts draw the records kept.
        o.title = chart_titles_text(run.titles[m]);
        // The page says once how many rows were left out; the charts do not repeat it.
        o.left_out = 0;
        std::string wide = chart_svg(run.series[m], o);
        // A phone's own chart: drawn as wide as its column at 360 px, so that
        // its text stays at its size, with the fewer ticks that width holds.
        o.width = REPORT_NARROW_CHART_WIDTH;
        o.height = REPORT_NARROW_CHART_HEIGHT;
        h += "<figure id=\"chart-" + std::string(diary_mode_name(m)) + "\"><figcaption>" +
             chart_xml_escape(report_mode_name(m, lang)) + "</figcaption>\n<div class=\"chart-wide\">" + wide +
             "</div><div class=\"chart-narrow\">" + chart_svg(run.series[m], o) + "</div></figure>\n";
    }
}

static std::string build_report(ReportRun& run, int lang, const std::string& file_name) {
    auto E = [lang](ReportTextId id) { return chart_xml_escape(report_text(id, lang)); };
    const DiaryStats& s = run.stats;
    std::string h;
    h.reserve(64 * 1024);
    report_head(h, run, lang, file_name);
    report_instruments(h, s, lang);
    report_span(h, run, lang);
    Accuracy accuracy = report_modes(h, s, lang);
    std::string days_html = report_days(s, lang);
    h += "<p class=\"note\" id=\"figures-note\">" + E(RT_FIGURES_NOTE) + " " +
         accuracy_text(accuracy, lang) + "</p>\n";
    report_dose(h, s, lang);
    if (!days_html.empty()) h += days_html;
    report_charts(h, run, lang);
    h += "</body></html>\n";
    return h;
}

struct ReportArgs {
    std::string diary, out, from, to;
};

static std::string base_name(const std::string& path) {
    // Both separators are accepted: "a/b.html" and "a\b.html" give "b.html". Only this last part
    // of the path appears on the page.
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

static int run_report(const ReportArgs& a) {
    auto run = std::make_unique<ReportRun>();
    if (filter_time_range_set("report", a.from, a.to, &run->range) != 0) return CLI_EXIT_USAGE;
    diary_stats_init(&run->stats);
    for (ChartSeries& cs : run->series) chart_series_init(&cs);
    BatchFeed<SeriesPoint> series_feeds[5];
    BatchFeed<StatsItem> stats_feed;
    stats_feed.filling.reserve(FEED_BATCH);
    run->series_feeds = series_feeds;
    run->stats_feed = &stats_feed;
    DiaryStats* stats = &run->stats;
    std::string dose_instrument;  // the stats thread's
    stats_feed.thread = std::thread([&stats_feed, stats, &dose_instrument] {
        feed_main(&stats_feed, [stats, &dose_instrument](StatsItem& x) {
            switch (x.call) {
            case STATS_ADD: diary_stats_add(stats, x.mode, x.dated, x.t, x.have_value, x.v, x.red); break;
            case STATS_DOSE: diary_stats_dose(stats, x.dated, x.t, x.v, x.minutes, dose_instrument); break;
            case STATS_DOSE_INSTRUMENT: dose_instrument.swap(x.text); break;
            case STATS_INSTRUMENT: diary_stats_instrument(stats, x.text); break;
            }
        });
    });
    DiaryReader reader;
    DiaryReaderHooks hooks{run.get(), report_record, report_description, report_malformed, nullptr};
    CliOutput out;
    int exit_code = CLI_EXIT_OK;
    int rc = chart_read_diary("report", a.diary, a.out, &out, &reader, hooks, &run->verdict, &exit_code);
    for (BatchFeed<SeriesPoint>& f : series_feeds)
        if (f.thread.joinable()) feed_stop(&f);
    feed_stop(&stats_feed);
    if (rc == 0) {
        int lang = chart_diary_language(reader, run->votes);
        run->left_out = run->verdict.malformed;
        diary_stats_finish(&run->stats);
        rc = chart_write_output("report", &out, build_report(*run, lang, base_name(a.diary)));
        exit_code = rc == 0 ? cli_verdict_tell_left_out("report", a.diary, run->verdict) : CLI_EXIT_FAILURE;
    }
    for (ChartSeries& cs : run->series) chart_series_free(&cs);
    diary_stats_free(&run->stats);
    return exit_code;
}

void cli_add_diary_report(CLI::App& diary, int* exit_code) {
    auto args = std::make_shared<ReportArgs>();
    CLI::App* cmd = diary.add_subcommand(
        "report", "a one-page HTML summary of a diary in its language, for a phone or a desktop, with "
                  "its figures per mode and per day, the dose accumulated, and its charts");
    cmd->add_option("DIARY", args->diary, "the diary (HTML)")->required();
    cmd->add_option("-o,--output", args->out, "the page to write (HTML)")->required();
    filter_add_time_options(cmd, &args->from, &args->to);
    cmd->callback([args, exit_code] { *exit_code = run_report(*args); });
}
