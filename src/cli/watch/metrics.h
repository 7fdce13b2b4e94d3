// watch's metrics: the snapshot the watch loop hands out, the /metrics page
// built from it, and the --listen address. Pure; any thread. The server
// that serves the page is cli/watch/http_server.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/watch/watch_failure.h"

// Mode indexes of have_reading/reading.
enum { METRICS_SCAN = 0, METRICS_GAMMA = 1, METRICS_DOSE = 2, METRICS_ALPHA = 3, METRICS_BETA = 4 };

struct MetricsSnapshot {          // made by the watch loop, copied out by the server
    bool connected;
    std::string serial, device_type;   // label values, escaped by metrics_page
    bool have_reading[5];              // index = mode 0 Scan,1 Gamma,2 Dose,3 Alpha,4 Beta
    double reading[5];                 // normalized: Scan 1/s, Gamma µSv/h, Dose µSv, Alpha/Beta 1/(min·cm²)
    bool have_stat_error; double stat_error;   // percent, current mode
    bool have_threshold; double threshold;     // current mode's threshold, in that mode's normalized unit
    int mode;                          // current mode, -1 unknown
    // The instrument's own judgement, known only while it answers: no
    // series at all otherwise, never a 0 for what nobody measured.
    bool have_over_threshold, over_threshold;
    uint64_t polls, lost_connections;
    uint64_t diary_records;            // records this run wrote (a counter from 0)
    // The records the diary file holds, once it has been opened.
    bool have_diary_file_records; uint64_t diary_file_records;
    double start_time;                 // when this watch started, Unix seconds (0: not said)
    // Failed writes of the files this run writes (a series only for those).
    bool writes_diary, writes_csv;
    uint64_t diary_write_errors, csv_write_errors;
    // What failed, since when, how often (the printed lines too): /api/status.
    WatchFailure failures[WATCH_OUTPUTS];
};

// The /metrics page text (Prometheus text exposition format 0.0.4), pure.
std::string metrics_page(const MetricsSnapshot& s);

// Parses "ADDRESS:PORT": a numeric IPv4 address or a bracketed IPv6 one,
// and a port 1..65535; 0 ok, 1 bad (nothing printed). The address comes back
// without brackets.
int metrics_parse_listen(const char* text, std::string* address, int* port);
// A numeric address as the listen address takes it (IPv4, or IPv6 without
// brackets): its 4 or 16 bytes into bytes[16] and *size; 0 ok, 1 not one.
int metrics_parse_address(std::string_view text, uint8_t* bytes, size_t* size);
// A --allow-host value: a host name (letters, digits, hyphens and dots) or a
// numeric address (IPv6 with or without brackets), no port. 0 ok, with the
// name in lower case and an IPv6 address without brackets in *host; 1 bad.
int metrics_parse_host(const char* text, std::string* host);
