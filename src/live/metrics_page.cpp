// The /metrics page: a MetricsSnapshot written out in Prometheus' text
// exposition format 0.0.4. Pure; any thread.
//
// Every series carries the labels serial and device_type (the failed
// writes also file, naming the file they failed on). A value that is
// not there (no reading in a mode, no statistical error, unknown mode, the
// over-threshold state while the instrument is away) or not finite is left
// out rather than written as NaN or as a made-up 0. The threshold goes under
// the current mode's own name, so every metric keeps one unit for good.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "live/metrics.h"
#include "present/cp1251_utf8.h"

namespace {

struct ModeMetric {
    const char* name;       // the mode's reading
    const char* threshold;  // the mode's threshold, same unit
    const char* help;       // what and in which unit
};

constexpr ModeMetric MODE_METRICS[5] = {
    {"dosilink_count_rate_per_second", "dosilink_count_rate_threshold_per_second",
     "count rate (Scan mode), counts per second"},
    {"dosilink_dose_rate_microsieverts_per_hour", "dosilink_dose_rate_threshold_microsieverts_per_hour",
     "gamma dose rate (Gamma mode), microsieverts per hour"},
    {"dosilink_dose_microsieverts", "dosilink_dose_threshold_microsieverts",
     "accumulated dose (Dose mode), microsieverts"},
    {"dosilink_alpha_flux_per_minute_square_centimetre",
     "dosilink_alpha_flux_threshold_per_minute_square_centimetre",
     "alpha flux (Alpha mode), particles per minute per square centimetre"},
    {"dosilink_beta_flux_per_minute_square_centimetre",
     "dosilink_beta_flux_threshold_per_minute_square_centimetre",
     "beta flux (Beta mode), particles per minute per square centimetre"},
};


// A label value as the format wants it: UTF-8 with \, " and newline escaped.
// The program's own texts are Windows-1251, and a scraper refuses a page
// that is not UTF-8, so such a text is carried over to UTF-8 first.
void put_label_value(std::string* out, const std::string& value) {
    std::string text;
    if (utf8_valid(value)) {
        text = value;
    } else {
        cp1251_append_utf8(&text, value);
    }
    for (char c : text) {
        if (c == '\\') out->append("\\\\");
        else if (c == '"') out->append("\\\"");
        else if (c == '\n') out->append("\\n");
        else out->push_back(c);
    }
}

void put_number(std::string* out, double v) {
    char buf[32];
    // Shortest text that reads back as the same double, with a point
    // whatever the locale.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out->append(buf, r.ptr);
}

void put_header(std::string* out, const char* name, const char* type, const char* help) {
    out->append("# HELP ").append(name).append(" ").append(help).append("\n");
    out->append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void put_sample(std::string* out, const char* name, const std::string& labels, double v) {
    out->append(name).append(labels).append(" ");
    put_number(out, v);
    out->append("\n");
}

void put_gauge(std::string* out, const char* name, const char* help, const std::string& labels, double v) {
    put_header(out, name, "gauge", help);
    put_sample(out, name, labels, v);
}

void put_counter(std::string* out, const char* name, const char* help, const std::string& labels,
                 uint64_t v) {
    put_header(out, name, "counter", help);
    out->append(name).append(labels).append(" ").append(std::to_string(v)).append("\n");
}

}  // namespace

std::string metrics_page(const MetricsSnapshot& s) {
    std::string labels = "{serial=\"";
    put_label_value(&labels, s.serial);
    labels.append("\",device_type=\"");
    put_label_value(&labels, s.device_type);
    labels.append("\"}");

    std::string out;
    put_gauge(&out, "dosilink_connected", "1 while the instrument answers, 0 while it is lost", labels,
              s.connected ? 1 : 0);
    if (s.mode >= 0 && s.mode < 5)
        put_gauge(&out, "dosilink_mode", "current measurement mode: 0 Scan, 1 Gamma, 2 Dose, 3 Alpha, 4 Beta",
                  labels, s.mode);
    for (int m = 0; m < 5; m++) {
        if (s.have_reading[m] && std::isfinite(s.reading[m]))
            put_gauge(&out, MODE_METRICS[m].name, MODE_METRICS[m].help, labels, s.reading[m]);
    }
    if (s.have_stat_error && std::isfinite(s.stat_error))
        put_gauge(&out, "dosilink_statistical_error_percent",
                  "statistical error of the current mode's reading, percent", labels, s.stat_error);
    // A threshold belongs to its mode's unit: without a known mode it has no name.
    if (s.have_threshold && std::isfinite(s.threshold) && s.mode >= 0 && s.mode < 5) {
        std::string help = "threshold of the current mode: ";
        help.append(MODE_METRICS[s.mode].help);
        put_gauge(&out, MODE_METRICS[s.mode].threshold, help.c_str(), labels, s.threshold);
    }
    if (s.have_over_threshold)
        put_gauge(&out, "dosilink_over_threshold", "1 while the current mode's reading is above its threshold",
                  labels, s.over_threshold ? 1 : 0);
    put_counter(&out, "dosilink_polls_total", "status polls made", labels, s.polls);
    put_counter(&out, "dosilink_lost_connections_total", "times the instrument stopped answering", labels,
                s.lost_connections);
    put_counter(&out, "dosilink_diary_records_total", "records written to the local diary by this run",
                labels, s.diary_records);
    if (s.have_diary_file_records)
        put_gauge(&out, "dosilink_diary_file_records", "records the local diary file holds", labels,
                  static_cast<double>(s.diary_file_records));
    if (s.start_time > 0 && std::isfinite(s.start_time))
        put_gauge(&out, "dosilink_watch_start_time_seconds", "when this watch started, seconds since the Unix epoch",
                  labels, s.start_time);
    if (s.writes_diary || s.writes_csv) {
        put_header(&out, "dosilink_write_errors_total", "counter",
                   "writes that failed (a full disk, say), by the file: diary or csv");
        std::string file_labels = labels.substr(0, labels.size() - 1) + ",file=\"";
        if (s.writes_diary)
            out.append("dosilink_write_errors_total").append(file_labels).append("diary\"} ")
                .append(std::to_string(s.diary_write_errors)).append("\n");
        if (s.writes_csv)
            out.append("dosilink_write_errors_total").append(file_labels).append("csv\"} ")
                .append(std::to_string(s.csv_write_errors)).append("\n");
    }
    return out;
}
