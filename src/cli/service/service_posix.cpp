// The Linux build has no service manager of Windows' kind: `service` says
// so and `watch --service` is refused. Main thread only.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/service/service.h"
#include "cli/service/service_platform.h"

int service_supported() { return 0; }
std::string service_exe_path() { return ""; }
std::string service_data_folder() { return ""; }
int service_may_install(const char*) { return CLI_EXIT_FAILURE; }
int service_register(const ServiceSpec&) { return CLI_EXIT_FAILURE; }
int service_unregister(const std::string&) { return CLI_EXIT_FAILURE; }
int service_tell_status(const std::string&) { return CLI_EXIT_FAILURE; }

int service_run(const std::string&, WatchOptions*) {
    std::fputs("watch: --service: a Windows service's option\n", stderr);
    return CLI_EXIT_USAGE;
}
