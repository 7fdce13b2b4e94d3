// The Linux build's service entry: never made watch's (service_supported()
// is 0 there), it refuses all the same. Main thread only.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/service/service.h"

int service_run(const std::string&, WatchOptions*) {
    std::fputs("watch: --service: a Windows service's option\n", stderr);
    return CLI_EXIT_USAGE;
}
