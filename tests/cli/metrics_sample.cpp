// A /metrics server with one fixed snapshot whose labels need every escape
// and a Windows-1251 text, for checking what a real Prometheus makes of the
// page. Prints the port it listens on, serves until stdin closes. Main
// thread; the server serves from its own.
#include <cstdio>
#include <cstring>

#include "cli/watch/http_server.h"
#include "cli/watch/metrics.h"

static MetricsSnapshot sample() {
    MetricsSnapshot s{};
    s.connected = true;
    s.serial = "12\"3\\4\n5";
    s.device_type = "\xC4\xCA\xC3-01 \xB9 \xB5";  // Windows-1251
    s.have_reading[METRICS_SCAN] = true;
    s.reading[METRICS_SCAN] = 28.5;
    s.have_reading[METRICS_GAMMA] = true;
    s.reading[METRICS_GAMMA] = 0.57;
    s.have_reading[METRICS_DOSE] = true;
    s.reading[METRICS_DOSE] = 123456.789012;
    s.have_reading[METRICS_ALPHA] = false;  // left out of the page
    s.have_reading[METRICS_BETA] = true;
    s.reading[METRICS_BETA] = 1e22;
    s.have_stat_error = true;
    s.stat_error = 9.5;
    s.have_threshold = true;
    s.threshold = 0.25;
    s.mode = METRICS_GAMMA;
    s.have_over_threshold = true;
    s.over_threshold = true;
    s.polls = 9007199254740993u;
    s.lost_connections = 3;
    s.diary_records = 0;
    return s;
}

int main() {
    if (http_server_start("127.0.0.1", 0) != 0) return 1;
    LiveSnapshot s{};
    s.normalized_unit = "";
    s.metrics = sample();
    http_server_publish(s);
    std::printf("%d\n", http_server_port());
    std::fflush(stdout);
    char buf[64];
    while (std::fgets(buf, sizeof buf, stdin)) {}
    http_server_stop();
    return 0;
}
