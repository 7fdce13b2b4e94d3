// watch's options as one record, and the steps around them that other
// commands reuse: `service install` parses and checks a service's options
// with watch's own, and the service runs the same loop. Main thread only
// (a service's: the thread its entry runs on).
#pragma once
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

struct WatchOptions {
    std::string drive;
    bool wait = false;
    std::string every_text;
    double every = 10;           // every_text read, once the options are parsed
    std::string diary;
    unsigned period = 60;
    bool json = false;
    std::string csv;
    std::string listen;
    std::string metrics;  // another name for listen
    std::vector<std::string> allow_hosts;  // --allow-host, each as metrics_parse_host gives it
    std::string web_config;  // TLS and passwords for listen's server
    std::string for_text;
    std::string service;  // given by the service manager's command line only
};

// watch's options on cmd, stored into *options as CLI11 parses them.
void watch_add_options(CLI::App* cmd, WatchOptions* options);
// What watch checks once parsed and before it looks for the instrument
// (every's text read into every, the listen address, the diary's file):
// 0 fine, else the exit code, after one line on stderr.
int watch_check(WatchOptions* options);
// The arguments that give these options back to watch (no --service).
std::vector<std::string> watch_args(const WatchOptions& options);
// The watch itself, options checked; returns the exit code.
int watch_run(const WatchOptions& options);
// Where `watch --service NAME` goes: set by the service's command where the
// build has Windows services (cli/service), else null and the option is
// refused. Returns the exit code once the service has stopped.
extern int (*watch_service_entry)(const std::string& name, WatchOptions* options);
