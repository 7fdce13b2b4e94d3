// The window's part of the refresh: brings every control of the main dialog
// into line with what the session's refresh took (session/refresh.h),
// rewriting only what changed since it was last shown. Defines the window's
// session_connected (primes the controls' cache) and session_refreshed
// (refresh_controls). UI thread only, while no poll is parsing.
#pragma once
#include <cstdint>

#include "present/text_table.h"

struct RefreshOutcome;

// What the controls last showed of the fields only the window shows, and
// the clock edits' flag.
struct ShownControls {
    int clock_hour, clock_minute, date_day, date_month, date_year;
    int device_diary_period, device_diary_count;
    bool editing_clock;  // a clock edit 1038..1042 has the focus
};
extern ShownControls shown_controls;

// Clears editing_clock and primes each member to its field + 1.
void prime_shown_controls();
// The controls, the panel's picture and the click for one refresh.
void refresh_controls(const RefreshOutcome& outcome);
void show_units();  // 1014 and 1114 from mode and language

// Mode list items for a device type, in code order; returns their count.
int mode_list_items(int32_t device_type, TextId items[5]);

// Relabelled at every language change, in this order. text is a fixed
// Windows-1251 text when row is -1.
struct Relabel { int id; int row; const char* text; };
extern const Relabel relabels[];
extern const int relabel_count;
