// watch's metrics calls in the native dosilink-cli: they load
// dosilink-cli-metrics.so from the program's own folder on the first start,
// so a watch without --metrics never maps the HTTP library and what it
// pulls in. Main thread.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/watch/metrics.h"

namespace {

struct MetricsModule {
    void* handle;
    int (*start)(const char*, int, MetricsSnapshot (*)(void*), void*);
    void (*stop)();
    int (*port)();
};
MetricsModule metrics_module;

constexpr const char* MODULE_NAME = "dosilink-cli-metrics.so";

// Only the folder of the running program is searched, never the library
// path or the working folder.
std::string module_path() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    char* slash = std::strrchr(exe, '/');
    if (slash == nullptr) return "";
    slash[1] = '\0';
    return std::string(exe) + MODULE_NAME;
}

int load_module() {
    if (metrics_module.handle) return 0;
    std::string path = module_path();
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "dosilink-cli: --metrics needs %s beside the program: %s\n", MODULE_NAME,
                     why ? why : "the program's folder is unknown");
        return 1;
    }
    MetricsModule m{handle, nullptr, nullptr, nullptr};
    m.start = reinterpret_cast<decltype(m.start)>(dlsym(handle, "dosilink_metrics_module_start"));
    m.stop = reinterpret_cast<decltype(m.stop)>(dlsym(handle, "dosilink_metrics_module_stop"));
    m.port = reinterpret_cast<decltype(m.port)>(dlsym(handle, "dosilink_metrics_module_port"));
    if (!m.start || !m.stop || !m.port) {
        std::fprintf(stderr, "dosilink-cli: %s is not this program's metrics module\n", path.c_str());
        dlclose(handle);
        return 1;
    }
    metrics_module = m;
    return 0;
}

}  // namespace

int metrics_start(const char* address, int port, MetricsSnapshot (*take)(void* ctx), void* ctx) {
    if (load_module() != 0) return 1;
    return metrics_module.start(address, port, take, ctx);
}

// The module stays loaded: its threads are joined by stop, and unloading
// buys nothing in a process that ends soon after.
void metrics_stop() {
    if (metrics_module.handle) metrics_module.stop();
}

int metrics_port() { return metrics_module.handle ? metrics_module.port() : 0; }
