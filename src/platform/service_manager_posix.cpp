// The Linux build has no service manager of Windows' kind: nothing here is
// called there (`service` says it is Windows'), each call fails. Main thread.
#include "platform/service_manager.h"

int service_supported() { return 0; }
std::string service_exe_path() { return ""; }
std::string service_data_folder() { return ""; }
int service_may_install(const char*) { return 1; }
int service_register(const ServiceSetup&) { return 1; }
int service_unregister(const std::string&) { return 1; }
int service_tell_status(const std::string&) { return 1; }
