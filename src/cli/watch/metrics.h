// watch's metrics: the snapshot the watch loop hands out, the /metrics page
// built from it, and the HTTP server that serves it. metrics_page and
// metrics_parse_listen are pure; metrics_start/metrics_stop are called from
// the main thread, take() runs on a thread of the server's.
#pragma once
#include <cstdint>
#include <string>

// Mode indexes of have_reading/reading.
enum { METRICS_SCAN = 0, METRICS_GAMMA = 1, METRICS_DOSE = 2, METRICS_ALPHA = 3, METRICS_BETA = 4 };

struct MetricsSnapshot {          // taken by the watch loop under its own lock, copied out
    bool connected;
    std::string serial, device_type;   // label values, escaped by metrics_page
    bool have_reading[5];              // index = mode 0 Scan,1 Gamma,2 Dose,3 Alpha,4 Beta
    double reading[5];                 // normalized: Scan 1/s, Gamma µSv/h, Dose µSv, Alpha/Beta 1/(min·cm²)
    bool have_stat_error; double stat_error;   // percent, current mode
    bool have_threshold; double threshold;     // current mode's threshold, in that mode's normalized unit
    int mode;                          // current mode, -1 unknown
    bool over_threshold;
    uint64_t polls, lost_connections, diary_records;
    // Failed writes of the files this run writes (a series only for those).
    bool writes_diary, writes_csv;
    uint64_t diary_write_errors, csv_write_errors;
};

// The /metrics page text (Prometheus text exposition format 0.0.4), pure.
std::string metrics_page(const MetricsSnapshot& s);

// Serves GET /metrics on address:port (port 0: any free one) from threads
// of its own; take() is called per scrape, from one of them, never two at
// once. 0 = listening; 1 = cannot bind; 2 = not available in this build
// (the Windows one: the caller exits with CLI_EXIT_USAGE). On 1 and 2 the
// message is already on stderr.
int metrics_start(const char* address, int port, MetricsSnapshot (*take)(void* ctx), void* ctx);
// Stops serving and joins the server's threads; harmless when not started.
void metrics_stop();
// The port being served (useful after asking for port 0), 0 when not serving.
int metrics_port();

// Parses "ADDRESS:PORT": a numeric IPv4 address or a bracketed IPv6 one,
// and a port 1..65535; 0 ok, 1 bad (nothing printed). The address comes back
// without brackets.
int metrics_parse_listen(const char* text, std::string* address, int* port);
