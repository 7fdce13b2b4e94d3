// dosilink-cli's Windows service: `service install|remove|status` (the
// command, service_cmd.cpp) and the service's own start (`watch --service
// NAME`, service_main_win.cpp). Main thread, but for the service's control
// handler (see service_main_win.cpp).
#pragma once
#include <string>

struct WatchOptions;

// cli_add_service (cli/cli.h) adds the `service` command and its
// subcommands, and makes service_run watch's service entry; on Linux,
// `service` is one line saying it is a Windows command (exit code 2).

// watch started by the service manager as the service NAME: hands the
// thread to the service dispatcher and runs watch with options in the
// service's entry. Returns the exit code once the service has stopped.
int service_run(const std::string& name, WatchOptions* options);
