// watch's /metrics server in the Windows build: there is no HTTP library for
// it here, so --metrics is refused. Main thread.
#include <cstdio>

#include "cli/watch/metrics.h"

int metrics_start(const char* address, int port, MetricsSnapshot (*take)(void* ctx), void* ctx) {
    (void)address; (void)port; (void)take; (void)ctx;
    std::fprintf(stderr, "--metrics is not available in this build\n");
    return 2;
}

void metrics_stop() {}

int metrics_port() { return 0; }
