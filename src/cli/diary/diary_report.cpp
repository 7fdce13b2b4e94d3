// `dosilink-cli diary report`: one self-contained HTML page about a diary, in
// its language: instruments, time span, per mode the records, minimum,
// maximum, mean, time over threshold and crossings, and each mode's chart
// inline. One streaming pass. Main thread only.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/diary/chart_axis.h"
#include "cli/diary/chart_input.h"
#include "cli/diary/chart_svg.h"
#include "cli/cli.h"
#include "cli/diary/diary_stats.h"
#include "cli/diary/report_texts.h"

struct ReportRun {
    DiaryStats stats;
    ChartSeries series[5];
    ChartTitles titles[5];
    uint64_t votes[2];
    CliVerdict verdict;
    uint64_t left_out;  // parts of the diary that could not be read; the page says how many
};

static void report_malformed(void* ctx, uint64_t offset, const char* why) {
    cli_verdict_malformed(&static_cast<ReportRun*>(ctx)->verdict, offset, why);
}

// The page's line on what could not be read, in its language.
static std::string left_out_line(uint64_t n, int lang) {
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
    bool dated = chart_record_time(r, &t);
    diary_stats_add(&p->stats, r.mode, dated, t, r.have_normalized, r.normalized_value,
                    r.over_threshold);
    if (r.mode < 0 || r.mode > 4 || !dated || !r.have_normalized) return;
    chart_series_add(&p->series[r.mode], t, r.normalized_value, r.over_threshold);
    chart_titles_see(&p->titles[r.mode], r.instrument);
}

static void report_description(void* ctx, uint64_t, const std::string& text) {
    diary_stats_instrument(&static_cast<ReportRun*>(ctx)->stats, text);
}

// Seconds as H:MM:SS (hours may pass 24).
static std::string duration_text(double seconds) {
    if (!(seconds > 0)) return "0:00:00";
    if (seconds > 9e15) seconds = 9e15;
    long long s = static_cast<long long>(seconds + 0.5);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

static std::string cell(const std::string& escaped, const char* cls = nullptr) {
    return cls ? std::string("<td class=\"") + cls + "\">" + escaped + "</td>"
               : "<td>" + escaped + "</td>";
}

static const char* STYLE =
    "body{font-family:sans-serif;margin:24px;color:#111}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:24px}"
    "table{border-collapse:collapse}td,th{border:1px solid #999;padding:3px 8px}"
    "th{background:#eee}td.n{text-align:right}tr.total td{font-weight:bold}"
    "figure{margin:12px 0}figcaption{font-weight:bold;margin-bottom:4px}";

static std::string build_report(ReportRun& run, int lang, const std::string& file_name) {
    auto T = [lang](ReportTextId id) { return std::string(report_text(id, lang)); };
    const DiaryStats& s = run.stats;
    std::string h;
    h.reserve(64 * 1024);
    h += "<!DOCTYPE html>\n<html lang=\"";
    h += lang == 0 ? "ru" : "en";
    h += "\"><head><meta charset=\"utf-8\"/><title>" + chart_xml_escape(T(RT_REPORT_TITLE)) +
         " — " + chart_xml_escape(file_name) + "</title>\n<style>" + STYLE +
         "</style></head>\n<body>\n";
    h += "<h1>" + chart_xml_escape(T(RT_REPORT_TITLE)) + "</h1>\n<p>" +
         chart_xml_escape(file_name) + "</p>\n";
    if (run.left_out > 0) h += left_out_line(run.left_out, lang);

    h += "<h2>" + chart_xml_escape(T(RT_INSTRUMENTS)) + "</h2>\n<ul id=\"instruments\">\n";
    if (s.instruments.empty()) h += "<li>" + chart_xml_escape(T(RT_NO_INSTRUMENT)) + "</li>\n";
    for (const std::string& name : s.instruments) h += "<li>" + chart_xml_escape(name) + "</li>\n";
    if (s.more_instruments > 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, report_text(RT_MORE_INSTRUMENTS, lang),
                      static_cast<unsigned long long>(s.more_instruments));
        h += "<li>" + chart_xml_escape(buf) + "</li>\n";
    }
    h += "</ul>\n";

    h += "<h2>" + chart_xml_escape(T(RT_TIME_SPAN)) + "</h2>\n<p id=\"span\">";
    if (s.have_time)
        h += chart_format_time(s.t_min) + " " + chart_xml_escape(T(RT_SPAN_TO)) + " " +
             chart_format_time(s.t_max);
    else
        h += "—";
    h += "</p>\n";

    h += "<h2>" + chart_xml_escape(T(RT_RECORDS)) + "</h2>\n<table id=\"modes\">\n<tr>";
    for (ReportTextId id : {RT_MODE, RT_COUNT, RT_UNIT, RT_MINIMUM, RT_MAXIMUM, RT_MEAN,
                            RT_OVER_TIME, RT_CROSSINGS})
        h += "<th>" + chart_xml_escape(T(id)) + "</th>";
    h += "</tr>\n";
    for (int m = 0; m < 5; ++m) {
        const DiaryModeStats& ms = s.mode[m];
        if (ms.records == 0) continue;
        h += "<tr>" + cell(chart_xml_escape(report_mode_name(m, lang))) +
             cell(std::to_string(ms.records), "n") + cell(chart_xml_escape(report_mode_unit(m, lang)));
        if (ms.valued > 0)
            h += cell(chart_format_number(ms.min), "n") + cell(chart_format_number(ms.max), "n") +
                 cell(chart_format_number(ms.mean), "n");
        else
            h += cell("—") + cell("—") + cell("—");
        h += cell(duration_text(diary_stats_over_seconds(ms)), "n") +
             cell(std::to_string(ms.crossings), "n") + "</tr>\n";
        if (ms.valued < ms.records)
            h += "<tr>" + cell("") + cell(std::to_string(ms.records - ms.valued), "n") +
                 "<td colspan=\"6\">" + chart_xml_escape(T(RT_NO_VALUE)) + "</td></tr>\n";
    }
    if (s.unknown_mode > 0)
        h += "<tr>" + cell(chart_xml_escape(T(RT_UNKNOWN_MODE))) +
             cell(std::to_string(s.unknown_mode), "n") + "<td colspan=\"6\"></td></tr>\n";
    h += "<tr class=\"total\">" + cell(chart_xml_escape(T(RT_ALL_RECORDS))) +
         cell(std::to_string(s.total), "n") + "<td colspan=\"6\"></td></tr>\n</table>\n";

    bool any = false;
    for (int m = 0; m < 5; ++m) {
        if (run.series[m].count == 0) continue;
        if (!any) h += "<h2>" + chart_xml_escape(T(RT_CHARTS)) + "</h2>\n";
        any = true;
        ChartOptions o;
        chart_options_default(&o);
        o.mode = m;
        o.language = lang;
        o.title = chart_titles_text(run.titles[m]);
        h += "<figure id=\"chart-" + std::string(diary_mode_name(m)) + "\"><figcaption>" +
             chart_xml_escape(report_mode_name(m, lang)) + "</figcaption>\n" +
             chart_svg(run.series[m], o) + "</figure>\n";
    }
    h += "</body></html>\n";
    return h;
}

struct ReportArgs {
    std::string diary, out;
};

static std::string base_name(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

static int run_report(const ReportArgs& a) {
    auto run = std::make_unique<ReportRun>();
    diary_stats_init(&run->stats);
    for (ChartSeries& cs : run->series) chart_series_init(&cs);
    DiaryReader reader;
    DiaryReaderHooks hooks{run.get(), report_record, report_description, report_malformed, nullptr};
    CliOutput out;
    int exit_code = CLI_EXIT_OK;
    int rc = chart_read_diary("report", a.diary, a.out, &out, &reader, hooks, &run->verdict, &exit_code);
    if (rc == 0) {
        int lang = chart_diary_language(reader, run->votes);
        run->left_out = run->verdict.malformed;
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
        "report", "a one-page HTML summary of a diary in its language, with its charts");
    cmd->add_option("DIARY", args->diary, "the diary (HTML)")->required();
    cmd->add_option("-o,--output", args->out, "the page to write (HTML)")->required();
    cmd->callback([args, exit_code] { *exit_code = run_report(*args); });
}
