// The window handlers' accesses to device_status, each under status_lock,
// for code that includes windows.h and so cannot see the status header.
// UI thread; never call with status_lock held.
#pragma once

int locked_status_language();
int locked_status_mode();  // as the window shows it: above 4 is Dose
