// The running service: `watch --service NAME` as the service manager
// starts it. The dispatcher takes the process's main thread; the service's
// entry runs watch on the dispatcher's thread for it (watch's "main
// thread" here); the control handler runs on the dispatcher's own thread
// and only reports STOP_PENDING and asks watch to end, through the same
// request a Ctrl-C makes (watch_signals_end). What watch prints reaches two
// pipes, each read by a pump thread that writes the log file and the event
// log (service_log.cpp) under one lock; the stop ticker thread keeps
// STOP_PENDING's check point moving while watch ends.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/service/service.h"
#include "cli/service/service_log.h"
#include "cli/service/service_messages.h"
#include "cli/watch/watch_options.h"
#include "cli/watch/watch_output.h"
#include "platform/local_time.h"
#include "platform/service_manager.h"
#include "platform/watch_signals.h"

namespace {

constexpr DWORD STOP_HINT_MS = 10000;  // each step of the end: the exit commands, the diary's close
constexpr DWORD STOP_TICK_MS = 2000;

std::string service_name;
WatchOptions* service_options;
int service_exit = CLI_EXIT_OK;

// The status, shared by the handler and the entry.
std::mutex status_lock;
SERVICE_STATUS_HANDLE status_handle;
SERVICE_STATUS status;
bool stop_asked;
std::condition_variable stop_changed;

// The log and the event log, shared by the two pumps and the entry.
std::mutex log_lock;
ServiceLog service_log;
ServiceEventState event_state;
HANDLE event_source;

void report(DWORD state, DWORD wait_hint) {
    std::lock_guard<std::mutex> hold(status_lock);
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWaitHint = wait_hint;
    status.dwCheckPoint = state == SERVICE_STOP_PENDING || state == SERVICE_START_PENDING ? status.dwCheckPoint + 1 : 0;
    SetServiceStatus(status_handle, &status);
}

// An event log that cannot be had or written loses the entry; the service
// goes on all the same.
void event(ServiceEventKind kind, const std::string& text) {
    if (!event_source || kind == SERVICE_EVENT_NONE) return;
    WORD type = kind == SERVICE_EVENT_ERROR     ? EVENTLOG_ERROR_TYPE
                : kind == SERVICE_EVENT_WARNING ? EVENTLOG_WARNING_TYPE
                                                : EVENTLOG_INFORMATION_TYPE;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) return;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    const wchar_t* strings[1] = {wide.c_str()};
    ReportEventW(event_source, type, 0, SERVICE_MESSAGE_LINE, nullptr, 1, 0, strings, nullptr);
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One line of the service's own, to both; the file's with the local time,
// as watch's own lines have it.
void tell(ServiceEventKind kind, const std::string& line) {
    plat::LocalTime t;
    plat::local_time(&t);
    std::lock_guard<std::mutex> hold(log_lock);
    service_log_line(&service_log, watch_time_text(t) + "  " + line);
    event(kind, line);
}

void take_line(const std::string& line, bool err) {
    std::lock_guard<std::mutex> hold(log_lock);
    service_log_line(&service_log, line);
    std::string text;
    ServiceEventKind kind = service_event_of(line, err, now_seconds(), &event_state, &text);
    event(kind, text);
}

// Reads one pipe until every writer has closed it, line by line.
void pump(HANDLE pipe, bool err) {
    std::string pending;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) {
        pending.append(buf, got);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            take_line(line, err);
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty()) take_line(pending, err);
    CloseHandle(pipe);
}

// stream's descriptor made the write end of a new pipe; the read end back.
HANDLE redirect(FILE* stream) {
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return nullptr;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_WRONLY | _O_BINARY);
    // A service starts without standard handles, and the C runtime then
    // gives stdout and stderr no descriptor at all (-2), which neither
    // freopen nor _dup2 mends: the stream is given its usual one, made the
    // pipe's below.
    int want = stream == stdout ? 1 : 2;
    if (_fileno(stream) != want) stream->_file = want;
    if (fd < 0 || (fd != want && _dup2(fd, want) != 0)) {
        if (fd >= 0) _close(fd);
        else CloseHandle(write_end);
        CloseHandle(read_end);
        return nullptr;
    }
    if (fd != want) _close(fd);
    _setmode(_fileno(stream), _O_BINARY);
    SetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
                 reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    return read_end;
}

DWORD WINAPI on_control(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        report(SERVICE_STOP_PENDING, STOP_HINT_MS);
        {
            std::lock_guard<std::mutex> hold(status_lock);
            stop_asked = true;
        }
        stop_changed.notify_all();
        watch_signals_end();
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
    }
    return ERROR_CALL_NOT_IMPLEMENTED;
}

std::string log_path() {
    std::filesystem::path diary(service_options->diary);
    std::string folder = diary.has_parent_path() ? diary.parent_path().string() : service_data_folder();
    return folder + "\\" + service_name + ".log";
}

void WINAPI service_main(DWORD, LPSTR*) {
    status_handle = RegisterServiceCtrlHandlerExA(service_name.c_str(), on_control, nullptr);
    if (!status_handle) {
        service_exit = CLI_EXIT_FAILURE;
        return;
    }
    // RUNNING at once: the instrument is looked for afterwards, for as long
    // as it takes, so no slow boot meets the start time-out.
    report(SERVICE_RUNNING, 0);
    event_source = RegisterEventSourceA(nullptr, service_name.c_str());
    service_log_open(&service_log, log_path(), SERVICE_LOG_LIMIT);
    HANDLE out = redirect(stdout);
    HANDLE err = redirect(stderr);
    std::thread out_pump, err_pump;
    if (out) out_pump = std::thread(pump, out, false);
    if (err) err_pump = std::thread(pump, err, true);
    bool stopped = false;
    std::thread ticker([&stopped] {
        std::unique_lock<std::mutex> hold(status_lock);
        stop_changed.wait(hold, [&] { return stop_asked || stopped; });
        while (!stopped) {
            if (!stop_changed.wait_for(hold, std::chrono::milliseconds(STOP_TICK_MS), [&] { return stopped; })) {
                hold.unlock();
                report(SERVICE_STOP_PENDING, STOP_HINT_MS);
                hold.lock();
            }
        }
    });

    tell(SERVICE_EVENT_INFO, service_name + " started, logging to " + service_options->diary);
    service_options->wait = true;
    int code = watch_check(service_options);
    if (code == 0) code = watch_run(*service_options);
    std::fflush(stdout);
    std::fflush(stderr);
    // Every writer closed: the pumps read what is left and end.
    if (out) _close(_fileno(stdout));
    if (err) _close(_fileno(stderr));
    if (out_pump.joinable()) out_pump.join();
    if (err_pump.joinable()) err_pump.join();
    bool asked;
    {
        std::lock_guard<std::mutex> hold(status_lock);
        asked = stop_asked;
        stopped = true;
    }
    stop_changed.notify_all();
    ticker.join();
    tell(code == 0 ? SERVICE_EVENT_INFO : SERVICE_EVENT_ERROR,
         service_name + " stopped" + (code == 0 ? "" : ", exit code " + std::to_string(code)));
    service_log_close(&service_log);
    if (event_source) DeregisterEventSource(event_source);
    service_exit = code;
    // An end watch came to by itself with an error is a failure the failure
    // actions answer; an asked stop is none, whatever the run's count of
    // write errors (those are in the log and the event log).
    {
        std::lock_guard<std::mutex> hold(status_lock);
        status.dwWin32ExitCode = code != 0 && !asked ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
        status.dwServiceSpecificExitCode = code != 0 && !asked ? static_cast<DWORD>(code) : 0;
    }
    report(SERVICE_STOPPED, 0);
}

}  // namespace

int service_run(const std::string& name, WatchOptions* options) {
    service_name = name;
    service_options = options;
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(service_name.c_str()), service_main}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) {
        if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            std::fputs("watch: --service is for the service manager's start; see dosilink-cli service --help\n", stderr);
            return CLI_EXIT_USAGE;
        }
        std::fputs("watch: --service: the service dispatcher did not start\n", stderr);
        return CLI_EXIT_FAILURE;
    }
    return service_exit;
}
