// The window handlers' accesses to device_status, each under status_lock,
// for code that includes windows.h and so cannot see the status header.
// UI thread; never call with status_lock held.
#pragma once

int locked_status_language();
int locked_status_mode();  // as the window shows it: above 4 is Dose
// A clock edit's number into its field: 1038 hour, 1039 minute (both also
// zero the seconds), 1040 day, 1041 month, 1042 year.
void store_clock_edit(int id, int value);
