// The entry points of dosilink-cli-metrics.so, the module that holds watch's
// /metrics server. The server's HTTP library brings TLS and compression
// libraries with it (several MB resident); kept in a module, they are
// mapped only by a watch that was asked to serve metrics. Main thread.
#include "cli/watch/metrics.h"

#define METRICS_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

METRICS_MODULE_EXPORT int dosilink_metrics_module_start(const char* address, int port,
                                                        MetricsSnapshot (*take)(void* ctx), void* ctx) {
    return metrics_start(address, port, take, ctx);
}

METRICS_MODULE_EXPORT void dosilink_metrics_module_stop() { metrics_stop(); }

METRICS_MODULE_EXPORT int dosilink_metrics_module_port() { return metrics_port(); }
