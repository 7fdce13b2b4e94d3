// Status-to-screen refresh: brings every control of the main dialog into
// line with device_status, rewriting only what changed since it was last
// shown (shown_values). UI thread only, and only while no poll is parsing.
#pragma once
#include <cstdint>

#include "present/text_table.h"

struct DeviceStatus;  // kept out of windows.h users (winnt.h macros clash)

void refresh_screen();
void show_units();  // 1014 and 1114 from mode and language

// Clears the four flags and primes shown_values to each field + 1, so the
// next refresh finds everything changed. The panel's own cache is primed by
// panel_prime_shown_values.
void prime_shown_values();

// Out-of-range codes from the instrument, corrected as the refresh writes
// them back. Pure.
int corrected_mode(int32_t mode);          // above 4 -> 2 (Dose)
int corrected_language(int32_t language);  // above 1 or below 0 -> 1 (English)
int corrected_device_diary_period(int32_t period);  // outside 0..3 -> 0 (Off)

// The unit row of a mode for 1014; 1 for a mode outside 0..4 (keep the text).
int threshold_unit_of_mode(int mode, TextId* unit);
// The threshold shown for a mode; 1 for a mode outside 0..4.
int threshold_of_mode(const DeviceStatus& status, int mode, double* value);

// Mode list items for a device type, in code order; returns their count.
int mode_list_items(int32_t device_type, TextId items[5]);

// Relabelled at every language change, in this order. text is a fixed
// Windows-1251 text when row is -1.
struct Relabel { int id; int row; const char* text; };
extern const Relabel relabels[];
extern const int relabel_count;
