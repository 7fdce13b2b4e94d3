// The service manager's calls (service_manager.h): the registration with
// its failure actions, the event log's source, the removal and the status.
// ANSI calls, as the command line's own texts are. Main thread only.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/service_manager.h"

namespace {

// Registers a Windows service, removes it and reports on it through the service control manager.
// Each public call opens the manager with the rights its task needs, then the service where one is
// involved, and closes those handles before it returns. Errors from the system end in
// tell_failure, which prints the line and supplies the return code. Registration creates the
// service first and leaves the remaining settings to configure, so a later failure is undone by
// deleting the service and its event source.
constexpr int FAILED = 1;
// A failed service is started again after a minute, then after five, and
// from the third failure of a day on every half hour: a station whose
// instrument or disk keeps failing writes a few lines an hour, never a flood.
constexpr DWORD RESTART_FIRST_MS = 60 * 1000;
constexpr DWORD RESTART_SECOND_MS = 5 * 60 * 1000;
constexpr DWORD RESTART_LATER_MS = 30 * 60 * 1000;
constexpr DWORD FAILURE_RESET_S = 24 * 60 * 60;  // the count starts again after a day without one
constexpr DWORD STOP_WAIT_MS = 60 * 1000;

// Ends in a backslash because the service's name is appended directly; adding and removing the
// source must build the same path from it.
const char* EVENT_KEY = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Gives the system's message for a code without its closing full stop and line break, so it fits
// inside one line of output. A code the system has no text for gives a length of 0 and comes out
// as its number, such as "error 12345".
std::string error_text(DWORD error) {
    char buf[512];
    // No insert arguments are passed, so placeholders such as %1 in a message must be left as they
    // are.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buf,
                             sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == '.' || buf[n - 1] == ' ')) --n;
    return n ? std::string(buf, n) : "error " + std::to_string(error);
}

// The error is a parameter, not read here, because callers close handles first and that may change
// GetLastError. For a denied access the advice replaces what, so the failed step is not named
// then.
int tell_failure(const char* command, const std::string& what, DWORD error) {
    if (error == ERROR_ACCESS_DENIED) {
        say(std::string(command) + ": administrator rights are needed: run it in a command prompt opened as administrator");
    } else {
        say(std::string(command) + ": " + what + ": " + error_text(error));
    }
    return FAILED;
}

// Creating the key also opens one that exists already, so values left from an earlier registration
// are overwritten. Both values must be written for a 0.
int add_event_source(const ServiceSetup& setup) {
    HKEY key;
    std::string path = std::string(EVENT_KEY) + setup.name;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    // The size of a registry string counts its terminating null, hence the + 1.
    LONG a = RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(setup.exe_path.c_str()),
                            static_cast<DWORD>(setup.exe_path.size() + 1));
    LONG b = RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof types);
    RegCloseKey(key);
    return a == ERROR_SUCCESS && b == ERROR_SUCCESS ? 0 : 1;
}

// The result is ignored on purpose of the undo in service_register: configure may have failed
// before the key was made, and then there is nothing to delete.
void remove_event_source(const std::string& name) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(EVENT_KEY) + name).c_str());
}

// The steps after the creation; 0 all done, else the failed step's error.
DWORD configure(SC_HANDLE service, const ServiceSetup& setup, std::string* step) {
    // The structure wants a non-const pointer, but the call only reads the text.
    SERVICE_DESCRIPTIONA description{const_cast<char*>(setup.description.c_str())};
    *step = "its description";
    if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description)) return GetLastError();
    SC_ACTION actions[3] = {{SC_ACTION_RESTART, RESTART_FIRST_MS},
                            {SC_ACTION_RESTART, RESTART_SECOND_MS},
                            {SC_ACTION_RESTART, RESTART_LATER_MS}};
    SERVICE_FAILURE_ACTIONSA failure{};
    failure.dwResetPeriod = FAILURE_RESET_S;
    // The manager repeats the last action for failures beyond this count, so the fourth and later
    // ones also wait 30 minutes. The count must match the array's length.
    failure.cActions = 3;
    failure.lpsaActions = actions;
    *step = "its failure actions";
    if (!ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) return GetLastError();
    // A watch that ends by itself with an error (a diary refused) counts
    // as a failure too, not only a crash. A manager without this setting
    // (Wine's) still restarts a crashed service: no reason to refuse.
    SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
    ChangeServiceConfig2A(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag);
    *step = "its event log source";
    if (add_event_source(setup) != 0) return ERROR_ACCESS_DENIED;
    return 0;
}

const char* state_text(DWORD state) {
    switch (state) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    }
    return "unknown";
}

}  // namespace

int service_supported() { return 1; }

std::string service_exe_path() {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path too long for the buffer is cut and n equals the buffer's size, so n must be smaller;
    // a cut path becomes an empty string, not a wrong one.
    return n > 0 && n < sizeof path ? std::string(path, n) : "";
}

std::string service_data_folder() {
    char buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("ProgramData", buf, sizeof buf);
    // n is 0 when the variable is unset and the size needed when the buffer is too small; both
    // take the fixed folder instead.
    std::string base = n > 0 && n < sizeof buf ? std::string(buf, n) : "C:\\ProgramData";
    return base + "\\DosiLink";
}

// Asks for the same right service_register needs and closes the handle at once, so the answer
// comes without changing anything.
int service_may_install(const char* command) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) return tell_failure(command, "the service manager", GetLastError());
    CloseServiceHandle(manager);
    return 0;
}

int service_register(const ServiceSetup& setup) {
    const char* command = "service install";
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) return tell_failure(command, "the service manager", GetLastError());
    // A null account means LocalSystem. The last argument is the password, and none is passed for
    // a named account either.
    SC_HANDLE service = CreateServiceA(manager, setup.name.c_str(), setup.display_name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       setup.command_line.c_str(), nullptr, nullptr, nullptr,
                                       setup.account.empty() ? nullptr : setup.account.c_str(), nullptr);
    if (!service) {
        // Read before CloseServiceHandle, which may overwrite it.
        DWORD error = GetLastError();
        CloseServiceHandle(manager);
        if (error == ERROR_SERVICE_EXISTS || error == ERROR_DUPLICATE_SERVICE_NAME) {
            say(std::string(command) + ": a service named " + setup.name +
                " is there already (service remove --name " + setup.name + " first)");
            return FAILED;
        }
        return tell_failure(command, "the service " + setup.name, error);
    }
    std::string step;
    DWORD error = configure(service, setup, &step);
    if (error) {
        // Nothing half-registered stays behind.
        DeleteService(service);
        remove_event_source(setup.name);
    }
    // DeleteService only marks the service; it goes once its open handles are closed and it is not
    // running, so the undo above takes effect from here.
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return error ? tell_failure(command, step, error) : 0;
}

// Stops the service first, then deletes it; a stop that fails or takes too long does not prevent
// the deletion.
int service_unregister(const std::string& name) {
    const char* command = "service remove";
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return tell_failure(command, "the service manager", GetLastError());
    // One right for each later use: the stop, the status queries and DeleteService.
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
    if (!service) {
        DWORD error = GetLastError();
        CloseServiceHandle(manager);
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            say(std::string(command) + ": no service named " + name);
            return FAILED;
        }
        return tell_failure(command, "the service " + name, error);
    }
    SERVICE_STATUS status{};
    int code = 0;
    if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        // The result is not checked: the loop below watches the state itself, whether or not the
        // request was accepted.
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        // Its end sends the instrument its exit commands and closes the diary.
        DWORD waited = 0;
        // At 250 ms a round, 240 rounds reach the 60000 ms limit. A failed query also ends the
        // wait.
        while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED &&
               waited < STOP_WAIT_MS) {
            Sleep(250);
            waited += 250;
        }
        if (status.dwCurrentState != SERVICE_STOPPED)
            say(std::string(command) + ": " + name + " did not stop within a minute; removed all the same");
    }
    // The event source goes only after a successful deletion, so a service that stays keeps its
    // source.
    if (!DeleteService(service)) code = tell_failure(command, "the service " + name, GetLastError());
    else remove_event_source(name);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (code == 0) std::printf("removed %s\n", name.c_str());
    return code;
}

// Returns 0 for an installed service whatever its state, stopped included. A missing one is an
// answer, not an error, so it goes to stdout, yet still returns 1.
int service_tell_status(const std::string& name) {
    const char* command = "service status";
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return tell_failure(command, "the service manager", GetLastError());
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
    if (!service) {
        DWORD error = GetLastError();
        CloseServiceHandle(manager);
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            std::printf("%s: not installed\n", name.c_str());
            return FAILED;
        }
        return tell_failure(command, "the service " + name, error);
    }
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    int code = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
        code = tell_failure(command, "the service " + name, GetLastError());
    } else {
        std::string line = name + ": " + state_text(status.dwCurrentState);
        if (status.dwCurrentState != SERVICE_STOPPED && status.dwProcessId)
            line += ", process " + std::to_string(status.dwProcessId);
        if (status.dwCurrentState == SERVICE_STOPPED) {
            // ERROR_SERVICE_SPECIFIC_ERROR only says that the service set its own code in the
            // other field; with 3 there, the line ends in "exit code 3".
            DWORD exit = status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR ? status.dwServiceSpecificExitCode
                                                                                 : status.dwWin32ExitCode;
            line += ", exit code " + std::to_string(exit);
        }
        std::printf("%s\n", line.c_str());
        // Called with no buffer just to learn the size, which covers the structure and the strings
        // it points to.
        QueryServiceConfigA(service, nullptr, 0, &needed);
        std::string buf(needed ? needed : 1, '\0');
        // The structure's string pointers lead into buf, so buf must live until the last printf.
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buf.data());
        // If this query fails, the two extra lines are left out and the code stays 0, as the state
        // was already printed.
        if (needed && QueryServiceConfigA(service, config, needed, &needed)) {
            const char* start = config->dwStartType == SERVICE_AUTO_START     ? "automatic"
                                : config->dwStartType == SERVICE_DEMAND_START ? "manual"
                                : config->dwStartType == SERVICE_DISABLED     ? "disabled"
                                                                              : "at boot";
            std::printf("start: %s; account: %s\n", start,
                        config->lpServiceStartName ? config->lpServiceStartName : "LocalSystem");
            std::printf("command: %s\n", config->lpBinaryPathName ? config->lpBinaryPathName : "");
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return code;
}
