// A running service's own records of what watch prints: the log file, kept
// bounded by rotation, and which lines go to the Windows event log as well.
// Portable and pure but for the file; the pump threads of service_main_win.cpp
// call it under their one lock.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// At most limit bytes in path; a line that would pass it first moves path to
// path.1 (replacing the older one), so the two files hold at most twice the
// limit and the newest lines are always there.
struct ServiceLog {
    std::string path;
    uint64_t limit = 0;
    uint64_t size = 0;
    FILE* file = nullptr;
};
constexpr uint64_t SERVICE_LOG_LIMIT = 4 * 1024 * 1024;

// 0 opened (appending to what is there); 1 it cannot be had.
int service_log_open(ServiceLog* log, const std::string& path, uint64_t limit);
// The line (without its end) and a CRLF, flushed. A file that cannot be
// written loses the line, nothing more.
void service_log_line(ServiceLog* log, const std::string& line);
void service_log_close(ServiceLog* log);

// The event log's three kinds of entries.
enum ServiceEventKind { SERVICE_EVENT_NONE, SERVICE_EVENT_INFO, SERVICE_EVENT_WARNING, SERVICE_EVENT_ERROR };

// What the classification remembers between lines.
struct ServiceEventState {
    bool found_told = false;         // the first reading has been told
    double last_write_error = -1e18;  // when a write error was last told (seconds)
    uint64_t write_errors_untold = 0;
};
// Write errors repeat with every record while a disk is full: told once,
// then at most once in this many seconds, with the count of those between.
constexpr double SERVICE_WRITE_ERROR_EVERY = 3600;

// The event a line of watch's stdout (err false) or stderr (err true) makes,
// now_seconds a steady clock's reading; *text the entry's words.
// Lines that matter: the instrument found (the first reading), waiting for
// it, lost, back, a write error, a refusal that ends watch.
ServiceEventKind service_event_of(const std::string& line, bool err, double now_seconds, ServiceEventState* state,
                                  std::string* text);
