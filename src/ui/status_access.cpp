// device_status accesses of the window handlers, under status_lock. Pure.
#include "ui/status_access.h"

#include <mutex>

#include "link/device_status.h"
#include "ui/refresh.h"

int locked_status_language() {
    std::lock_guard<std::mutex> hold(status_lock);
    return device_status.language;
}

int locked_status_mode() {
    // The parser stores the raw code; a mode above 4 is shown as Dose, so a
    // threshold typed for it is a Dose threshold.
    std::lock_guard<std::mutex> hold(status_lock);
    return corrected_mode(device_status.mode);
}
