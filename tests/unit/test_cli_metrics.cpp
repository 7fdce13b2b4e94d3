// watch's metrics: the /metrics page for a table of snapshots, the listen
// address parser, and the server fetched over a plain socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "live/http_rules.h"
#include "live/http_server.h"
#include "live/metrics.h"

namespace {

// The base state that the table cases and server tests start from and then change. Its serial
// 12345 and device type 3 are written out in the expected pages and label sets below, so a changed
// value here breaks those strings. The diary file count, start time and write error fields are
// left as value-initialized, which keeps their series off the page.
MetricsSnapshot connected_gamma() {
    MetricsSnapshot s{};
    s.connected = true;
    s.serial = "12345";
    s.device_type = "3";
    // All five modes have a reading although the current mode is Gamma, since the page shows each
    // mode's value by its own flag and not by the mode. The 5 has to cover the indexes
    // METRICS_SCAN to METRICS_BETA.
    for (int m = 0; m < 5; m++) s.have_reading[m] = true;
    s.reading[METRICS_SCAN] = 17;
    s.reading[METRICS_GAMMA] = 0.12;
    s.reading[METRICS_DOSE] = 1234.5;
    s.reading[METRICS_ALPHA] = 2.5;
    // A zero reading with its flag set must be printed as 0. Only the flag, or a value that is not
    // finite, takes a reading off the page.
    s.reading[METRICS_BETA] = 0;
    s.have_stat_error = true;
    s.stat_error = 7.5;
    s.have_threshold = true;
    s.threshold = 0.3;
    s.mode = METRICS_GAMMA;
    // With the flag set, false is printed as 0. Without it the metric is left out, which tells
    // "not over" apart from "not known".
    s.have_over_threshold = true;
    s.over_threshold = false;
    s.polls = 42;
    s.lost_connections = 1;
    s.diary_records = 5;
    return s;
}

// The page of one full snapshot, as a scraper reads it.
TEST(MetricsPage, FullSnapshotPage) {
    // Compared byte for byte, so the order of the metrics, the HELP wording and the number format
    // are all fixed here. The threshold carries the dose rate name because the mode is Gamma.
    const char* expected =
        "# HELP dosilink_connected 1 while the instrument answers, 0 while it is lost\n"
        "# TYPE dosilink_connected gauge\n"
        "dosilink_connected{serial=\"12345\",device_type=\"3\"} 1\n"
        "# HELP dosilink_mode current measurement mode: 0 Scan, 1 Gamma, 2 Dose, 3 Alpha, 4 Beta\n"
        "# TYPE dosilink_mode gauge\n"
        "dosilink_mode{serial=\"12345\",device_type=\"3\"} 1\n"
        "# HELP dosilink_count_rate_per_second count rate (Scan mode), counts per second\n"
        "# TYPE dosilink_count_rate_per_second gauge\n"
        "dosilink_count_rate_per_second{serial=\"12345\",device_type=\"3\"} 17\n"
        "# HELP dosilink_dose_rate_microsieverts_per_hour gamma dose rate (Gamma mode), microsieverts per hour\n"
        "# TYPE dosilink_dose_rate_microsieverts_per_hour gauge\n"
        "dosilink_dose_rate_microsieverts_per_hour{serial=\"12345\",device_type=\"3\"} 0.12\n"
        "# HELP dosilink_dose_microsieverts accumulated dose (Dose mode), microsieverts\n"
        "# TYPE dosilink_dose_microsieverts gauge\n"
        "dosilink_dose_microsieverts{serial=\"12345\",device_type=\"3\"} 1234.5\n"
        "# HELP dosilink_alpha_flux_per_minute_square_centimetre alpha flux (Alpha mode), particles per minute per square centimetre\n"
        "# TYPE dosilink_alpha_flux_per_minute_square_centimetre gauge\n"
        "dosilink_alpha_flux_per_minute_square_centimetre{serial=\"12345\",device_type=\"3\"} 2.5\n"
        "# HELP dosilink_beta_flux_per_minute_square_centimetre beta flux (Beta mode), particles per minute per square centimetre\n"
        "# TYPE dosilink_beta_flux_per_minute_square_centimetre gauge\n"
        "dosilink_beta_flux_per_minute_square_centimetre{serial=\"12345\",device_type=\"3\"} 0\n"
        "# HELP dosilink_statistical_error_percent statistical error of the current mode's reading, percent\n"
        "# TYPE dosilink_statistical_error_percent gauge\n"
        "dosilink_statistical_error_percent{serial=\"12345\",device_type=\"3\"} 7.5\n"
        "# HELP dosilink_dose_rate_threshold_microsieverts_per_hour threshold of the current mode: gamma dose rate (Gamma mode), microsieverts per hour\n"
        "# TYPE dosilink_dose_rate_threshold_microsieverts_per_hour gauge\n"
        "dosilink_dose_rate_threshold_microsieverts_per_hour{serial=\"12345\",device_type=\"3\"} 0.3\n"
        "# HELP dosilink_over_threshold 1 while the current mode's reading is above its threshold\n"
        "# TYPE dosilink_over_threshold gauge\n"
        "dosilink_over_threshold{serial=\"12345\",device_type=\"3\"} 0\n"
        "# HELP dosilink_polls_total status polls made\n"
        "# TYPE dosilink_polls_total counter\n"
        "dosilink_polls_total{serial=\"12345\",device_type=\"3\"} 42\n"
        "# HELP dosilink_lost_connections_total times the instrument stopped answering\n"
        "# TYPE dosilink_lost_connections_total counter\n"
        "dosilink_lost_connections_total{serial=\"12345\",device_type=\"3\"} 1\n"
        "# HELP dosilink_diary_records_total records written to the local diary by this run\n"
        "# TYPE dosilink_diary_records_total counter\n"
        "dosilink_diary_records_total{serial=\"12345\",device_type=\"3\"} 5\n";
    EXPECT_EQ(metrics_page(connected_gamma()), expected);
}

// Sample lines of a page: name -> (labels, value text).
struct Sample {
    // The value stays text, so that a test can compare the digits as printed, without a round trip
    // through a double.
    std::string labels, value;
};
// Cuts a line at its braces: dosilink_mode{serial="12345",device_type="3"} 1 gives the name
// dosilink_mode, the text between the braces as labels and "1" as value. The map is keyed by name
// alone, so of several series with one name only the last is kept; the write errors test therefore
// compares page text instead.
std::map<std::string, Sample> samples_of(const std::string& page) {
    std::map<std::string, Sample> out;
    std::istringstream in(page);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t brace = line.find('{');
        // Searched from the end, so a closing brace inside a label value does not cut the labels
        // short.
        size_t close = line.rfind("} ");
        EXPECT_NE(brace, std::string::npos) << line;
        EXPECT_NE(close, std::string::npos) << line;
        // EXPECT_NE notes the failure but goes on, so a malformed line has to be skipped before
        // its positions reach substr.
        if (brace == std::string::npos || close == std::string::npos) continue;
        out[line.substr(0, brace)] = {line.substr(brace + 1, close - brace - 1), line.substr(close + 2)};
    }
    return out;
}

// Every sample has its HELP and TYPE lines before it, each given once, and
// no value is anything but a plain number.
void expect_well_formed(const std::string& page) {
    // Names seen so far, filled while the page is read from top to bottom. That makes the lookup
    // at a sample line a check of order as well: a HELP or TYPE line that came after its sample
    // would not be in the set yet.
    std::set<std::string> helped, typed;
    std::istringstream in(page);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // Both prefixes are 7 characters long, hence the 7 where the name is cut out.
        if (line.rfind("# HELP ", 0) == 0) {
            std::string name = line.substr(7, line.find(' ', 7) - 7);
            // insert gives false in second when the name was already there, which is how a
            // repeated line is caught.
            EXPECT_TRUE(helped.insert(name).second) << "HELP twice: " << name;
        } else if (line.rfind("# TYPE ", 0) == 0) {
            std::string name = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_TRUE(typed.insert(name).second) << "TYPE twice: " << name;
        } else {
            std::string name = line.substr(0, line.find('{'));
            EXPECT_TRUE(helped.count(name) && typed.count(name)) << line;
            // The last blank is the right one to cut at, as label values may hold blanks
            // themselves, like the device type "ДКГ-01 № µ" below.
            std::string value = line.substr(line.rfind(' ') + 1);
            // The character set lets through forms such as 1e+22 or -0.5, while the letters of nan
            // and inf fall outside it.
            EXPECT_EQ(value.find_first_not_of("0123456789.e+-"), std::string::npos) << line;
        }
    }
    // The text format wants a line feed after the last line too. back() needs a page that is not
    // empty.
    EXPECT_EQ(page.back(), '\n');
}

// One row of the table: change edits a fresh connected_gamma() snapshot, then the page is checked
// for names and labels. change is a plain function pointer, so the lambdas in the table cannot
// capture; what they need from outside has to be at namespace scope, as kNaN and kInf are.
struct PageCase {
    const char* what;
    void (*change)(MetricsSnapshot* s);
    std::vector<const char*> present;  // metric names that must be there
    std::vector<const char*> absent;   // and those that must not
    const char* labels;                // the label set of every sample
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each row holds only what differs from the base snapshot. In the first, a serial of a, backslash,
// b, quote, c, newline, d must come out with the backslash doubled, the quote behind a backslash
// and the newline as backslash and n; a raw newline would split the sample line in two.
const PageCase kPageCases[] = {
    {"label values escape backslash, quote and newline",
     [](MetricsSnapshot* s) { s->serial = "a\\b\"c\nd"; s->device_type = "x\\"; },
     {"dosilink_connected"}, {}, "serial=\"a\\\\b\\\"c\\nd\",device_type=\"x\\\\\""},
    {"a Windows-1251 device type becomes UTF-8",
     [](MetricsSnapshot* s) { s->device_type = "\xC4\xCA\xC3-01 \xB9 \xB5"; },
     {"dosilink_connected"}, {}, "serial=\"12345\",device_type=\"ДКГ-01 № µ\""},
    {"UTF-8 label values stay as they are",
     [](MetricsSnapshot* s) { s->device_type = "ДКГ µ"; },
     {"dosilink_connected"}, {}, "serial=\"12345\",device_type=\"ДКГ µ\""},
    {"never connected: empty labels, no readings, no mode, no threshold",
     [](MetricsSnapshot* s) {
         *s = MetricsSnapshot{};
         // Minus one says that no mode is known. It has to be set by hand, because 0 is a real
         // mode, Scan, and would put dosilink_mode on the page.
         s->mode = -1;
         s->have_threshold = true;  // a threshold without a mode has no unit
         s->threshold = 1;
     },
     {"dosilink_connected", "dosilink_polls_total", "dosilink_lost_connections_total",
      "dosilink_diary_records_total"},
     {"dosilink_over_threshold", "dosilink_diary_file_records", "dosilink_mode", "dosilink_count_rate_per_second", "dosilink_dose_rate_microsieverts_per_hour",
      "dosilink_dose_microsieverts", "dosilink_alpha_flux_per_minute_square_centimetre",
      "dosilink_beta_flux_per_minute_square_centimetre", "dosilink_statistical_error_percent",
      "dosilink_count_rate_threshold_per_second", "dosilink_dose_rate_threshold_microsieverts_per_hour"},
     "serial=\"\",device_type=\"\""},
    {"away: no over-threshold state and no readings, the counters and the labels stay",
     [](MetricsSnapshot* s) {
         s->connected = false;
         s->have_over_threshold = false;
         s->over_threshold = true;  // the last one told, no news of now
         // The reference matters: it clears the flags in the snapshot itself. The reading values
         // stay in place behind them, so the row shows that the page goes by the flags and prints
         // no stale value.
         for (bool& have : s->have_reading) have = false;
         s->have_stat_error = false;
         s->have_threshold = false;
         s->mode = -1;
     },
     {"dosilink_connected", "dosilink_polls_total", "dosilink_lost_connections_total",
      "dosilink_diary_records_total"},
     {"dosilink_over_threshold", "dosilink_mode", "dosilink_dose_rate_microsieverts_per_hour",
      "dosilink_dose_rate_threshold_microsieverts_per_hour"},
     "serial=\"12345\",device_type=\"3\""},
    {"the diary file's count and the start of watch, once known",
     [](MetricsSnapshot* s) {
         // The file's count has a flag of its own, while start_time has none: the base snapshot,
         // which does not set it, gives a page without the start time metric.
         s->have_diary_file_records = true;
         s->diary_file_records = 505;
         s->start_time = 1798994894.25;
     },
     {"dosilink_diary_file_records", "dosilink_watch_start_time_seconds", "dosilink_diary_records_total"}, {},
     "serial=\"12345\",device_type=\"3\""},
    {"a mode without a reading is left out, the others stay",
     [](MetricsSnapshot* s) { s->have_reading[METRICS_ALPHA] = false; s->have_reading[METRICS_BETA] = false; },
     {"dosilink_count_rate_per_second", "dosilink_dose_microsieverts"},
     {"dosilink_alpha_flux_per_minute_square_centimetre", "dosilink_beta_flux_per_minute_square_centimetre"},
     "serial=\"12345\",device_type=\"3\""},
    {"values that are not finite are left out",
     [](MetricsSnapshot* s) {
         // The have flags are still set here, so it is the value alone that takes each of these
         // metrics off the page. The Gamma reading stays finite and must remain.
         s->reading[METRICS_DOSE] = kNaN;
         s->reading[METRICS_SCAN] = kInf;
         s->stat_error = -kInf;
         s->threshold = kNaN;
     },
     {"dosilink_dose_rate_microsieverts_per_hour"},
     {"dosilink_dose_microsieverts", "dosilink_count_rate_per_second", "dosilink_statistical_error_percent",
      "dosilink_dose_rate_threshold_microsieverts_per_hour"},
     "serial=\"12345\",device_type=\"3\""},
    {"the threshold takes the current mode's name",
     [](MetricsSnapshot* s) { s->mode = METRICS_BETA; },
     {"dosilink_beta_flux_threshold_per_minute_square_centimetre"},
     {"dosilink_dose_rate_threshold_microsieverts_per_hour"}, "serial=\"12345\",device_type=\"3\""},
    {"no statistical error, no threshold",
     [](MetricsSnapshot* s) { s->have_stat_error = false; s->have_threshold = false; s->mode = METRICS_SCAN; },
     {"dosilink_mode"}, {"dosilink_statistical_error_percent", "dosilink_count_rate_threshold_per_second"},
     "serial=\"12345\",device_type=\"3\""},
};

// The format is checked before the names, so a broken page shows its own failure first. The label
// set is compared on every sample found, not just on those listed in present.
TEST(MetricsPage, TableOfSnapshots) {
    for (const PageCase& c : kPageCases) {
        SCOPED_TRACE(c.what);
        MetricsSnapshot s = connected_gamma();
        c.change(&s);
        std::string page = metrics_page(s);
        expect_well_formed(page);
        auto samples = samples_of(page);
        for (const char* name : c.present) EXPECT_EQ(samples.count(name), 1u) << name;
        for (const char* name : c.absent) EXPECT_EQ(samples.count(name), 0u) << name;
        for (const auto& [name, sample] : samples) EXPECT_EQ(sample.labels, c.labels) << name;
        // These four searches cover the whole page, HELP lines and labels included. A help text
        // with a word such as "information" would fail here although the values are right.
        EXPECT_EQ(page.find("NaN"), std::string::npos);
        EXPECT_EQ(page.find("Inf"), std::string::npos);
        EXPECT_EQ(page.find("nan"), std::string::npos);
        EXPECT_EQ(page.find("inf"), std::string::npos);
    }
}

// The diary's two figures: what this run wrote, a counter from 0 whatever
// the file held before, and what the file holds, a gauge of its own.
TEST(MetricsPage, DiaryRecordsOfThisRunAndOfTheFile) {
    MetricsSnapshot s = connected_gamma();
    s.diary_records = 5;
    s.have_diary_file_records = true;
    s.diary_file_records = 505;
    s.start_time = 1798994894.25;
    std::string page = metrics_page(s);
    expect_well_formed(page);
    // The three metrics are searched as one piece of text, so they must follow each other directly
    // and in this order. With 5 and 505 in the two diary fields, a mix-up of the counts would
    // show, and the quarter second must survive in the start time.
    EXPECT_NE(page.find("# HELP dosilink_diary_records_total records written to the local diary by this run\n"
                        "# TYPE dosilink_diary_records_total counter\n"
                        "dosilink_diary_records_total{serial=\"12345\",device_type=\"3\"} 5\n"
                        "# HELP dosilink_diary_file_records records the local diary file holds\n"
                        "# TYPE dosilink_diary_file_records gauge\n"
                        "dosilink_diary_file_records{serial=\"12345\",device_type=\"3\"} 505\n"
                        "# HELP dosilink_watch_start_time_seconds when this watch started, seconds since the Unix epoch\n"
                        "# TYPE dosilink_watch_start_time_seconds gauge\n"
                        "dosilink_watch_start_time_seconds{serial=\"12345\",device_type=\"3\"} 1798994894.25\n"),
              std::string::npos)
        << page;
}

// Counters and gauges keep every digit: a counter past 2^53 and values a
// "%g" would round.
TEST(MetricsPage, NumbersKeepTheirDigits) {
    MetricsSnapshot s = connected_gamma();
    // The largest 64-bit unsigned value; a counter that went through a signed type or a double on
    // its way to the page would print something else.
    s.polls = 18446744073709551615u;
    // This is 2^53 + 1, the first whole number a double cannot hold. Through a double it would
    // come out as 9007199254740992.
    s.lost_connections = 9007199254740993u;
    s.diary_records = 0;
    // Six significant digits, the default of "%g", would print this as 123457.
    s.reading[METRICS_DOSE] = 123456.789012;
    s.reading[METRICS_SCAN] = 1e22;
    s.over_threshold = true;
    // Connected is off while the readings are still flagged, and the dose below is still expected:
    // the page does not drop readings just because the connection is lost. The caller clears the
    // flags for that.
    s.connected = false;
    auto samples = samples_of(metrics_page(s));
    EXPECT_EQ(samples["dosilink_polls_total"].value, "18446744073709551615");
    EXPECT_EQ(samples["dosilink_lost_connections_total"].value, "9007199254740993");
    EXPECT_EQ(samples["dosilink_diary_records_total"].value, "0");
    EXPECT_EQ(samples["dosilink_dose_microsieverts"].value, "123456.789012");
    // Compared as a number, since 1e22 has several correct spellings and the test does not tie the
    // page to one of them.
    EXPECT_EQ(std::stod(samples["dosilink_count_rate_per_second"].value), 1e22);
    EXPECT_EQ(samples["dosilink_over_threshold"].value, "1");
    EXPECT_EQ(samples["dosilink_connected"].value, "0");
}

// Failed writes: one counter, a series per file this run writes, each with
// the usual labels and the file's; none at all for a run without files.
TEST(MetricsPage, WriteErrorsByFile) {
    // The base snapshot writes neither file, so this page has no write error lines and can serve
    // as the exact start of each page below.
    const std::string before = metrics_page(connected_gamma());
    const char* header =
        "# HELP dosilink_write_errors_total writes that failed (a full disk, say), by the file: diary or csv\n"
        "# TYPE dosilink_write_errors_total counter\n";
    // A null series means that nothing at all may be added, not even the HELP and TYPE lines.
    struct Files { bool diary, csv; const char* series; } files[] = {
        {true, true,
         "dosilink_write_errors_total{serial=\"12345\",device_type=\"3\",file=\"diary\"} 2\n"
         "dosilink_write_errors_total{serial=\"12345\",device_type=\"3\",file=\"csv\"} 18446744073709551615\n"},
        {true, false, "dosilink_write_errors_total{serial=\"12345\",device_type=\"3\",file=\"diary\"} 2\n"},
        {false, true,
         "dosilink_write_errors_total{serial=\"12345\",device_type=\"3\",file=\"csv\"} 18446744073709551615\n"},
        {false, false, nullptr},
    };
    for (const Files& f : files) {
        MetricsSnapshot s = connected_gamma();
        s.writes_diary = f.diary;
        s.writes_csv = f.csv;
        // Both counts are set in every row, so it is writes_diary and writes_csv that decide which
        // series appear, not a count above 0.
        s.diary_write_errors = 2;
        s.csv_write_errors = 18446744073709551615u;
        std::string page = metrics_page(s);
        expect_well_formed(page);
        // The series before stay as they were, to the byte.
        EXPECT_EQ(page.substr(0, before.size()), before);
        // What follows the old page must be just the header, once, and the series for the files in
        // use. With both files that is one header and two lines, diary before csv.
        EXPECT_EQ(page.substr(before.size()), f.series ? std::string(header) + f.series : "");
    }
}

// address and port are compared only when result is 0; the refused rows hold nullptr and 0 just to
// fill the fields.
struct ListenCase {
    const char* text;
    int result;
    const char* address;
    int port;
};

// The accepted rows show that the address is handed on as written, without brackets, and that the
// port is read as decimal: "09731" gives 9731. An IPv6 address needs its brackets, since
// "::1:9731" could be read as an address with no port. Ports run from 1 to 65535, with the rows
// for 0 and 65536 just outside.
const ListenCase kListenCases[] = {
    {"127.0.0.1:9731", 0, "127.0.0.1", 9731},
    {"0.0.0.0:1", 0, "0.0.0.0", 1},
    {"255.255.255.255:65535", 0, "255.255.255.255", 65535},
    {"192.168.0.10:09731", 0, "192.168.0.10", 9731},
    {"[::1]:9731", 0, "::1", 9731},
    {"[::]:80", 0, "::", 80},
    {"[fe80::1:2]:80", 0, "fe80::1:2", 80},
    {"[2001:db8:0:0:0:0:0:1]:443", 0, "2001:db8:0:0:0:0:0:1", 443},
    {"[::ffff:127.0.0.1]:9000", 0, "::ffff:127.0.0.1", 9000},
    {"[1::]:8080", 0, "1::", 8080},
    // No port, or a port out of range or not a number.
    {"127.0.0.1", 1, nullptr, 0},
    {"127.0.0.1:", 1, nullptr, 0},
    {"127.0.0.1:0", 1, nullptr, 0},
    {"127.0.0.1:65536", 1, nullptr, 0},
    {"127.0.0.1:99999999999", 1, nullptr, 0},
    {"127.0.0.1:-1", 1, nullptr, 0},
    {"127.0.0.1:+80", 1, nullptr, 0},
    {"127.0.0.1:80x", 1, nullptr, 0},
    {"127.0.0.1:80 ", 1, nullptr, 0},
    {"[::1]", 1, nullptr, 0},
    {"[::1]:", 1, nullptr, 0},
    // Addresses that are not numeric IPv4 or bracketed IPv6.
    {"", 1, nullptr, 0},
    {":9731", 1, nullptr, 0},
    {" 127.0.0.1:80", 1, nullptr, 0},
    {"localhost:9731", 1, nullptr, 0},
    {"256.0.0.1:80", 1, nullptr, 0},
    {"1.2.3:80", 1, nullptr, 0},
    {"1.2.3.4.5:80", 1, nullptr, 0},
    {"01.2.3.4:80", 1, nullptr, 0},
    {"1..3.4:80", 1, nullptr, 0},
    {"::1:9731", 1, nullptr, 0},
    {"[]:80", 1, nullptr, 0},
    {"[::1:80", 1, nullptr, 0},
    {"[1::2::3]:80", 1, nullptr, 0},
    {"[1:2:3:4:5:6:7:8:9]:80", 1, nullptr, 0},
    {"[1:2:3:4:5:6:7]:80", 1, nullptr, 0},
    {"[12345::]:80", 1, nullptr, 0},
    {"[1:]:80", 1, nullptr, 0},
    {"[:1]:80", 1, nullptr, 0},
    {"[1:::2]:80", 1, nullptr, 0},
    {"[::1%lo]:80", 1, nullptr, 0},
    {"[g::1]:80", 1, nullptr, 0},
    {"[127.0.0.1]:80", 1, nullptr, 0},
};

TEST(MetricsListen, TableOfAddresses) {
    for (const ListenCase& c : kListenCases) {
        SCOPED_TRACE(c.text);
        // Marks that no parse could produce. On a refused text both must still be there, which
        // holds the parser to writing its results only once the whole text has been accepted.
        std::string address = "untouched";
        int port = -7;
        EXPECT_EQ(metrics_parse_listen(c.text, &address, &port), c.result);
        if (c.result == 0) {
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(address, "untouched");
            EXPECT_EQ(port, -7);
        }
    }
}

// Numeric addresses as bytes, as the Host check compares them.
TEST(MetricsListen, AddressesAsBytes) {
    struct A { const char* text; size_t size; std::vector<int> bytes; };
    // A double colon fills up to eight groups of two bytes: "1:2:3::6:7:8" names six groups, so it
    // stands for two zero groups, bytes 6 to 9. It may stand for a single group, as in
    // "1:2:3:4:5:6:7::". A dotted IPv4 tail takes the last four bytes, the place of two groups.
    const A as[] = {
        {"127.0.0.1", 4, {127, 0, 0, 1}},
        {"255.255.255.255", 4, {255, 255, 255, 255}},
        {"::1", 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"::", 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1::", 16, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"2001:DB8::a:b", 16, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0, 0x0b}},
        {"1:2:3:4:5:6:7:8", 16, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
        {"1:2:3::6:7:8", 16, {0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 6, 0, 7, 0, 8}},
        {"1:2:3:4:5:6:7::", 16, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
        {"::2:3:4:5:6:7:8", 16, {0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
        {"::ffff:192.0.2.1", 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}},
        {"1:2:3:4:5:6:1.2.3.4", 16, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
    };
    for (const A& a : as) {
        SCOPED_TRACE(a.text);
        // Room for the longer form; size tells whether 4 or 16 bytes were filled.
        uint8_t bytes[16];
        size_t size = 0;
        ASSERT_EQ(metrics_parse_address(a.text, bytes, &size), 0);
        // ASSERT and not EXPECT, because the loop below indexes a.bytes by size and would run past
        // its end if the two differed.
        ASSERT_EQ(size, a.size);
        for (size_t i = 0; i < size; i++) EXPECT_EQ(bytes[i], a.bytes[i]) << i;
    }
    for (const char* bad : {"", "1.2.3", "01.2.3.4", "[::1]", "::1%lo", "1:2:3:4:5:6:7:8:9", "1::2::3",
                            "1:2:3:4:5:6:7:1.2.3.4", "::1.2.3", "localhost", "127.0.0.1:80", " ::1"}) {
        uint8_t bytes[16];
        size_t size = 0;
        EXPECT_EQ(metrics_parse_address(bad, bytes, &size), 1) << bad;
    }
}

// --allow-host: a host name or an address, as the server compares them.
TEST(MetricsListen, AllowedHostNames) {
    struct N { const char* text; int result; const char* host; };
    const N ns[] = {
        {"station.example", 0, "station.example"}, {"Station.EXAMPLE", 0, "station.example"},
        {"pi", 0, "pi"}, {"dosi-1.lan", 0, "dosi-1.lan"}, {"1x.example", 0, "1x.example"},
        {"192.0.2.7", 0, "192.0.2.7"}, {"2001:db8::7", 0, "2001:db8::7"}, {"[2001:DB8::7]", 0, "2001:db8::7"},
        {"localhost", 0, "localhost"},
        {"", 1, nullptr}, {"station.example:9731", 1, nullptr}, {"192.0.2.7:80", 1, nullptr},
        {"[::1]:80", 1, nullptr}, {"[192.0.2.7]", 1, nullptr}, {"*.example", 1, nullptr},
        {"station..example", 1, nullptr}, {".example", 1, nullptr}, {"station.example.", 1, nullptr},
        {"-station.example", 1, nullptr}, {"station-.example", 1, nullptr}, {"sta tion", 1, nullptr},
        {"station_1.example", 1, nullptr}, {"http://station.example", 1, nullptr}, {"256.0.0.1", 1, nullptr},
        {"1.2.3", 1, nullptr}, {"01.2.3.4", 1, nullptr},
    };
    for (const N& n : ns) {
        SCOPED_TRACE(n.text);
        std::string host = "untouched";
        EXPECT_EQ(metrics_parse_host(n.text, &host), n.result);
        // As with the listen parser, a refused text leaves the output as it was.
        EXPECT_EQ(host, n.result == 0 ? n.host : "untouched");
    }
    // A label holds 63 characters, a name 253.
    std::string host;
    EXPECT_EQ(metrics_parse_host(std::string(63, 'a').c_str(), &host), 0);
    EXPECT_EQ(metrics_parse_host(std::string(64, 'a').c_str(), &host), 1);
    // Built as a.a.a and so on: the length goes 1, 3, 5 and lands on 253 exactly. One-letter
    // labels keep the limit of 63 out of play, and the extra "a" below only makes the last label
    // "aa", so the refusal at 254 is due to the total length alone.
    std::string long_name;
    while (long_name.size() < 253) long_name += long_name.empty() ? "a" : ".a";
    EXPECT_EQ(metrics_parse_host(long_name.c_str(), &host), 0);
    EXPECT_EQ(metrics_parse_host((long_name + "a").c_str(), &host), 1);
}

// The server, fetched over a plain TCP socket, serving what was published last.
void publish(const MetricsSnapshot& m) {
    // Only the metrics part is filled, as the pages compared in these tests are built from it. The
    // rest stays value-initialized.
    LiveSnapshot s{};
    s.metrics = m;
    http_server_publish(s);
}

int start_serving(const char* address, int port, const MetricsSnapshot& m) {
    // Start comes first, and a snapshot is published only if that worked. Most tests pass port 0,
    // which lets the system pick a free port, and then ask http_server_port() for it; fixed ports
    // could clash with other programs.
    int r = http_server_start(address, port);
    if (r == 0) publish(m);
    return r;
}

// Returns a connected IPv4 socket that the caller must close, or -1 when the connection is
// refused, a result some tests want. With source, the local end is bound to that address first, so
// the server sees the client come from there.
int connect_to(const char* ip, int port, const char* source = nullptr) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        // The port in from is 0, so the system picks one and only the address is fixed. bind has
        // to come before connect, which would otherwise choose the local address itself.
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The whole answer to a request (line and headers, without the blank line
// that ends them) on a connection of its own, from source if given.
std::string exchange(int port, const std::string& head, const char* source = nullptr) {
    int fd = connect_to("127.0.0.1", port, source);
    EXPECT_GE(fd, 0);
    // A function that returns a value cannot use ASSERT, so the failed connection is noted above
    // and the caller gets an empty answer.
    if (fd < 0) return "";
    timeval limit{10, 0};  // a hang shows as a failure, not a stuck test
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Each line in head already ends with its own line break, so this one makes the blank line
    // that closes the request. Without it the server would go on waiting for more headers.
    std::string request = head + "\r\n";
    EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // Collected until recv gives 0 or fails, so the end of the answer is the server closing the
    // connection, and Content-Length is not used.
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    close(fd);
    return answer;
}

// One request on its own connection; the whole answer, headers included.
std::string fetch(int port, const std::string& request_line) {
    // The leading :: is needed: the std::string argument also brings std::exchange into the
    // lookup, and for an int variable and a temporary string that template would be the better
    // match and fail to compile.
    return ::exchange(port, request_line + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n");
}

// Looks for a line break, the name and a colon with a blank, so the name matches only at the start
// of a header line, in exactly this case. The 4 is the length of those extra characters. For the
// last header the inner find gives npos, and substr then takes the rest. An absent header gives
// "".
std::string header_of(const std::string& answer, const std::string& name) {
    std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

std::string body_of(const std::string& answer) {
    size_t at = answer.find("\r\n\r\n");
    // An answer without the blank line and one with an empty body both give "". Tests that expect
    // no body should look at the status line as well.
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

class MetricsServer : public ::testing::Test {
  protected:
    // The server is shared by the whole process and reached through free functions, so it has to
    // be stopped after each test. TearDown also runs when an ASSERT has left the test early.
    void TearDown() override { http_server_stop(); }
    MetricsSnapshot snapshot = connected_gamma();
};

TEST_F(MetricsServer, ServesThePageFreshPerScrape) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    int port = http_server_port();
    ASSERT_GT(port, 0);
    std::string answer = fetch(port, "GET /metrics HTTP/1.1");
    // 15 characters are just the length of the status line expected here; in later tests, 12 take
    // in the version and the three digits of the code.
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(header_of(answer, "Content-Type"), "text/plain; version=0.0.4");
    EXPECT_EQ(header_of(answer, "Content-Length"), std::to_string(metrics_page(snapshot).size()));
    EXPECT_EQ(body_of(answer), metrics_page(snapshot));
    // The next scrape sees the new state.
    snapshot.polls = 43;
    snapshot.serial = "777";
    publish(snapshot);
    EXPECT_EQ(body_of(fetch(port, "GET /metrics HTTP/1.1")), metrics_page(snapshot));
    // HEAD: the same head, no body.
    std::string head = fetch(port, "HEAD /metrics HTTP/1.1");
    EXPECT_EQ(head.substr(0, 15), "HTTP/1.1 200 OK");
    // The length is that of the body a GET would bring, although none is sent.
    EXPECT_EQ(header_of(head, "Content-Length"), std::to_string(metrics_page(snapshot).size()));
    EXPECT_EQ(body_of(head), "");
}

// A scraper that would keep its connection gets one answer and the close:
// a kept connection is waited on by looking every few milliseconds.
TEST_F(MetricsServer, OneRequestPerConnection) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    int fd = connect_to("127.0.0.1", http_server_port());
    ASSERT_GE(fd, 0);
    timeval limit{10, 0};  // a hang shows as a failure, not a stuck test
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Asks for keep-alive on purpose. The read loop below ends only when the server closes anyway
    // or the limit of 10 seconds runs out.
    std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    send(fd, request.data(), request.size(), 0);
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    close(fd);
    // n still holds the last recv result: 0 is an orderly close, -1 a timeout or a reset.
    EXPECT_EQ(n, 0) << "the server did not close the connection";
    EXPECT_EQ(header_of(answer, "Connection"), "close");
    EXPECT_EQ(body_of(answer), metrics_page(snapshot));
}

// Only the server's own paths, exactly; only GET and HEAD.
TEST_F(MetricsServer, OnlyItsPathsAndGet) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    int port = http_server_port();
    // Paths are compared as sent: "/api/../metrics" and "//metrics" are not tidied into /metrics,
    // and the form with a full URL is not taken apart. The method is judged before the path, as
    // "OPTIONS /" gives 405.
    struct { const char* line; const char* status; } cases[] = {
        {"GET /metrics/x HTTP/1.1", "404"}, {"GET /metricsx HTTP/1.1", "404"},
        {"GET /../metrics HTTP/1.1", "404"}, {"GET /api/../metrics HTTP/1.1", "404"},
        {"GET //metrics HTTP/1.1", "404"}, {"GET /METRICS HTTP/1.1", "404"},
        {"GET http://127.0.0.1/metrics HTTP/1.1", "404"}, {"GET /index.html HTTP/1.1", "404"},
        {"POST /metrics HTTP/1.1", "405"}, {"PUT /metrics HTTP/1.1", "405"},
        {"DELETE /metrics HTTP/1.1", "405"}, {"OPTIONS / HTTP/1.1", "405"}, {"TRACE / HTTP/1.1", "405"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string answer = fetch(port, c.line);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status);
        EXPECT_EQ(body_of(answer).find("dosilink_"), std::string::npos);
        EXPECT_EQ(header_of(answer, "X-Content-Type-Options"), "nosniff");
        if (std::string(c.status) == "405") {
            EXPECT_EQ(header_of(answer, "Allow"), "GET, HEAD");
        }
    }
}

// Bound to the one address given: another loopback address of this machine
// is refused.
TEST_F(MetricsServer, BindsOnlyTheAddressGiven) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    int fd = connect_to("127.0.0.2", http_server_port());
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
}

// A port another program listens on is refused, even when that program
// allows the port to be shared: two servers must never split the scrapes.
TEST_F(MetricsServer, TakenPortIsRefused) {
    int other = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // With SO_REUSEPORT on this socket, a second listener of the same user could join the port if
    // it set the option too. The start below must fail all the same.
    setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(other, 4), 0);
    socklen_t len = sizeof a;
    // The socket was bound with port 0, so the number the system chose has to be read back before
    // the server can be sent to the same port.
    getsockname(other, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    testing::internal::CaptureStderr();
    EXPECT_EQ(start_serving("127.0.0.1", port, snapshot), 1);
    // The capture is ended before the checks, so that stderr is back to normal whatever they find.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot listen on 127.0.0.1 port " + std::to_string(port)), std::string::npos) << err;
    // A failed start must leave no port behind, the same state as after a stop.
    EXPECT_EQ(http_server_port(), 0);
    close(other);
}

// An IPv6 address is bound as given (the brackets are the parser's).
TEST_F(MetricsServer, ServesOnIpv6Loopback) {
    // Tries to bind ::1 on a free port to learn whether this machine has an IPv6 loopback at all;
    // the test is skipped where it does not. The probe is closed before the server starts.
    int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool have_ipv6 = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (probe >= 0) close(probe);
    if (!have_ipv6) GTEST_SKIP() << "no IPv6 loopback here";
    std::string address;
    int port = 0;
    // The port 1 only gives the parser a complete text. What is used is the address, now without
    // brackets, and the server is started on port 0.
    ASSERT_EQ(metrics_parse_listen("[::1]:1", &address, &port), 0);
    ASSERT_EQ(start_serving(address.c_str(), 0, snapshot), 0);
    a.sin6_port = htons(static_cast<uint16_t>(http_server_port()));
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string request = "GET /metrics HTTP/1.1\r\nHost: [::1]\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), 0);
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(body_of(answer), metrics_page(snapshot));
    // Not on the IPv4 loopback.
    fd = connect_to("127.0.0.1", http_server_port());
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
}

// Scrapes at once from several clients while the watch loop publishes new
// snapshots as fast as it can: every page is whole, and one of the snapshots.
TEST_F(MetricsServer, ConcurrentScrapesWhileTheSnapshotChanges) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    int port = http_server_port();
    std::atomic<bool> done{false};
    std::atomic<bool> changed{false};
    std::thread loop([&] {
        MetricsSnapshot changing = connected_gamma();
        // polls and serial carry the same number in each snapshot. A page mixed from two snapshots
        // would hold two different numbers, and the clients can find that out from the page alone.
        for (uint64_t i = 0; !done; i++) {
            changing.polls = i;
            changing.serial = std::to_string(i);
            publish(changing);
            // Set only after the first publish. Without the wait for it, a client could get the
            // snapshot from start_serving, with serial 12345 but 42 polls, and count a whole page
            // as broken.
            changed = true;
        }
    });
    // The scrapes begin once the loop's snapshots have replaced the first one.
    while (!changed) std::this_thread::yield();
    std::atomic<int> whole{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; t++) {
        clients.emplace_back([&] {
            for (int k = 0; k < 10; k++) {
                std::string body = body_of(fetch(port, "GET /metrics HTTP/1.1"));
                size_t at = body.find("dosilink_polls_total{serial=\"");
                // Nothing is reported here, but the page is not counted either, so the total at
                // the end falls short of 40.
                if (at == std::string::npos) continue;
                at += std::strlen("dosilink_polls_total{serial=\"");
                std::string serial = body.substr(at, body.find('"', at) - at);
                // The serial read from the page is enough to rebuild the snapshot it came from, as
                // the loop changes nothing else. Comparing the full text then covers every line of
                // the page.
                MetricsSnapshot expected = connected_gamma();
                expected.serial = serial;
                expected.polls = std::stoull(serial);
                if (body == metrics_page(expected)) whole++;
            }
        });
    }
    // The clients are joined before done is set, so that snapshots keep changing until the last
    // scrape is over. The loop thread must be joined before this function ends, since it works on
    // local variables by reference.
    for (auto& c : clients) c.join();
    done = true;
    loop.join();
    // 4 clients with 10 scrapes each.
    EXPECT_EQ(whole, 40);
}

// A request under a name other than the server's own (a site whose name
// was pointed at this address) is refused, telling nothing; the address,
// localhost and the names allowed are served.
TEST_F(MetricsServer, AnswersOnlyUnderItsOwnNames) {
    ASSERT_EQ(http_server_start("127.0.0.1", 0, "--listen", {"station.example"}), 0);
    publish(snapshot);
    const std::string port = std::to_string(http_server_port());
    // A well-formed name that is not the server's gives 421, a Host that breaks the rules 400:
    // "[::1]" is the first kind, a bare "::1" the second. HTTP/1.1 requires exactly one Host
    // header, HTTP/1.0 none, so the same request without it gives 400 and 200. "Station.Example"
    // is served because case does not count. The POST gives 405 under a foreign name, so the
    // method is judged before the host.
    struct { std::string head; const char* status; } cases[] = {
        {"GET /metrics HTTP/1.1\r\nHost: rebind.attacker.example:" + port + "\r\n", "421"},
        {"GET /api/status HTTP/1.1\r\nHost: rebind.attacker.example\r\n", "421"},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.2:" + port + "\r\n", "421"},
        {"HEAD /metrics HTTP/1.1\r\nHost: [::1]\r\n", "421"},
        {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n", "200"},
        {"GET /metrics HTTP/1.1\r\nHost: localhost:" + port + "\r\n", "200"},
        {"GET /metrics HTTP/1.1\r\nHost: Station.Example:" + port + "\r\n", "200"},
        {"GET /metrics HTTP/1.0\r\n", "200"},
        {"GET /metrics HTTP/1.1\r\n", "400"},
        {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n", "400"},
        {"GET /metrics HTTP/1.1\r\nHost: ::1\r\n", "400"},
        {"POST /metrics HTTP/1.1\r\nHost: rebind.attacker.example\r\n", "405"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        std::string answer = exchange(http_server_port(), c.head);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status);
        if (std::string(c.status) != "200") {
            EXPECT_EQ(answer.find("dosilink_"), std::string::npos);
            // The serial of the base snapshot; a refusal must not give away which instrument is
            // connected.
            EXPECT_EQ(answer.find("12345"), std::string::npos);
        }
    }
}

// One address keeping idle connections open holds half of them: the
// oldest make room for its newer ones, and a scrape finds room, from that
// address (the oldest idle one closed for it) and from another.
TEST_F(MetricsServer, OneAddressHoldsHalfTheConnections) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    int port = http_server_port();
    std::vector<int> idle;
    for (int i = 0; i < HTTP_MAX_CONNECTIONS; i++) {
        int fd = connect_to("127.0.0.1", port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    // Accepted in the order they came, after the idle ones.
    for (const char* source : {"127.0.0.1", "127.0.0.2"}) {
        std::string answer = exchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n", source);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << source;
        EXPECT_EQ(body_of(answer), metrics_page(snapshot)) << source;
    }
    // Each of the last 16 idle ones closed one of the first 16, the scrape
    // from their address the 17th: once those are told, the others are held.
    for (size_t i = 0; i < idle.size(); i++) {
        pollfd p{idle[i], POLLIN, 0};
        // Connection 16 pushes out 0, and so on until 31 pushes out 15; the scrape then pushes out
        // 16, which makes 17 closed. Those get up to 10 seconds to show it, the others are only
        // looked at once. The 16 is half of HTTP_MAX_CONNECTIONS written out, so a new limit needs
        // new numbers here.
        bool told = poll(&p, 1, i <= 16 ? 10000 : 0) == 1;
        EXPECT_EQ(told, i <= 16) << "connection " << i;
        char buf[64];
        ssize_t n = told ? recv(idle[i], buf, sizeof buf, 0) : 0;
        // A closed connection may show an end, a reset or a 503 answer first; which one depends on
        // timing, so all are accepted. For the held ones n is 0 and nothing is read.
        EXPECT_TRUE(n <= 0 || std::string(buf, static_cast<size_t>(n)).rfind("HTTP/1.1 503", 0) == 0) << i;
    }
    for (int fd : idle) close(fd);
}

TEST_F(MetricsServer, StopsAndStartsAgain) {
    ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
    // Kept, because http_server_port() gives 0 once the server has stopped, and the old number is
    // needed twice below.
    int port = http_server_port();
    http_server_stop();
    EXPECT_EQ(http_server_port(), 0);
    int fd = connect_to("127.0.0.1", port);
    EXPECT_LT(fd, 0);
    if (fd >= 0) close(fd);
    http_server_stop();  // a second stop does nothing
    // A stop right after a start does not hang.
    for (int i = 0; i < 20; i++) {
        // Each round stops the server with no request in between, so the stop may come before the
        // server's work has properly begun.
        ASSERT_EQ(start_serving("127.0.0.1", 0, snapshot), 0);
        http_server_stop();
    }
    // Asks for the first port by its number. This works only if the stops have really let go of
    // the listening socket, and the fetch shows that a restarted server serves the page again.
    ASSERT_EQ(start_serving("127.0.0.1", port, snapshot), 0);
    EXPECT_EQ(body_of(fetch(port, "GET /metrics HTTP/1.1")), metrics_page(snapshot));
}

}  // namespace
