// The service's log file and its event-log choice (see service_log.h).
// Whoever calls holds the pump's lock.
#include "cli/service/service_log.h"

#include <filesystem>

int service_log_open(ServiceLog* log, const std::string& path, uint64_t limit) {
    log->path = path;
    log->limit = limit;
    log->file = std::fopen(path.c_str(), "ab");
    if (!log->file) return 1;
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    log->size = error ? 0 : size;
    return 0;
}

static void rotate(ServiceLog* log) {
    std::fclose(log->file);
    std::error_code error;
    std::filesystem::rename(log->path, log->path + ".1", error);
    // A file that could not be moved is started anew rather than let grow.
    log->file = std::fopen(log->path.c_str(), error ? "wb" : "ab");
    log->size = 0;
}

void service_log_line(ServiceLog* log, const std::string& line) {
    if (!log->file) return;
    std::string whole = line + "\r\n";
    if (log->size > 0 && log->size + whole.size() > log->limit) {
        rotate(log);
        if (!log->file) return;
    }
    // A line longer than the limit is cut: the bound holds whatever is printed.
    if (whole.size() > log->limit) whole = whole.substr(0, log->limit - 2) + "\r\n";
    size_t written = std::fwrite(whole.data(), 1, whole.size(), log->file);
    std::fflush(log->file);
    log->size += written;
}

void service_log_close(ServiceLog* log) {
    if (log->file) std::fclose(log->file);
    log->file = nullptr;
}

static bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

ServiceEventKind service_event_of(const std::string& line, bool err, double now_seconds, ServiceEventState* state,
                                  std::string* text) {
    if (line.empty()) return SERVICE_EVENT_NONE;
    if (!err) {
        if (state->found_told) return SERVICE_EVENT_NONE;
        state->found_told = true;
        *text = "instrument found; first reading: " + line;
        return SERVICE_EVENT_INFO;
    }
    if (starts_with(line, "diary: cannot write") || starts_with(line, "csv: cannot write")) {
        if (now_seconds - state->last_write_error < SERVICE_WRITE_ERROR_EVERY) {
            ++state->write_errors_untold;
            return SERVICE_EVENT_NONE;
        }
        *text = line;
        if (state->write_errors_untold > 0)
            *text += " (and " + std::to_string(state->write_errors_untold) + " more write errors before it)";
        state->write_errors_untold = 0;
        state->last_write_error = now_seconds;
        return SERVICE_EVENT_ERROR;
    }
    *text = line;
    if (starts_with(line, "instrument lost")) return SERVICE_EVENT_WARNING;
    if (starts_with(line, "instrument back") || starts_with(line, "waiting for the instrument"))
        return SERVICE_EVENT_INFO;
    // Anything else on stderr is a refusal or a failure that ends watch.
    return SERVICE_EVENT_ERROR;
}
