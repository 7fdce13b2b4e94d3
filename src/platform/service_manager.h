// Windows' service manager: what `dosilink-cli service install|remove|status`
// and the running service ask of it (service_manager_win.cpp; the Linux
// build's service_manager_posix.cpp has none of it). Each call that can fail
// prints its own one line on stderr and returns 1; 0 done. Main thread.
#pragma once
#include <string>

struct ServiceSetup {
    std::string name;
    std::string display_name;
    std::string description;
    std::string command_line;  // the exe quoted, then watch's arguments
    std::string account;       // empty: LocalSystem
    std::string exe_path;      // the event log's message file
};

// 1 where there is a service manager (Windows).
int service_supported();
// This program's own full path.
std::string service_exe_path();
// %ProgramData%\DosiLink, the service's default folder.
std::string service_data_folder();
// 0 when this process may register services; else 1 after the line
// (an administrator is needed).
int service_may_install(const char* command);
// Registers setup: automatic start, the account, the description, the
// failure actions and the event log's source; any step that fails undoes
// the ones before it. 0 done.
int service_register(const ServiceSetup& setup);
// Stops NAME (waiting for it to end) and removes it with its event source.
int service_unregister(const std::string& name);
// What the service manager says about NAME, on stdout. 0 installed.
int service_tell_status(const std::string& name);
