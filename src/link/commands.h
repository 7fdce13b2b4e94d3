// The command catalogue: every text the program sends to the instrument.
// Each cmd_* formats its text (classic-locale numbers) and returns the
// result of send_command: 0 delivered, 1 the command file is not available.
// The session's thread only (the window's UI thread; watch's main thread).
#pragma once

int cmd_status();                              // "2"
int cmd_set_mode(int mode);                    // "S%d"
int cmd_set_background(bool on);              // "P%0.5f" of count_rate, or "P0"
int cmd_clear_dose();                          // "d"
int cmd_clear_device_diary();                  // "e"
int cmd_write_device_diary();                  // "V"
int cmd_set_language(int language);            // "Q0" / "Q1"
int cmd_set_device_diary_period(int period);   // "R%d"
int cmd_set_threshold(const char* command_text);  // a text made by format_threshold_command
int cmd_set_date(int year, int month, int day);   // "u%02d,%02d,%02d\r"
int cmd_set_time(int hour, int minute, int second);  // "t%02d,%02d,%02d\r"
int exit_commands();                           // "Z", then "l0", then "a", each only if the one before went

// Threshold typed into the edit -> command text and the clamped value.
// Returns 0 and fills both for mode 0..4; for any other mode returns 1,
// leaves text empty and puts the typed (unclamped, single-precision) value in *value.
struct ThresholdCommand { char text[48]; double value; };
int format_threshold_command(int mode, const char* typed_text, ThresholdCommand* out);

int set_device_clock();     // clamps date/clock fields in place, sends date then time
int sync_device_clock();    // PC local time -> device_status -> set_device_clock

// One clock edit's commit: stores the typed number in its field (the hour
// and the minute also zero the seconds), then as set_device_clock. The
// store, the clamps and the taking of the values sent are one step under
// status_lock, so a parse in between cannot put the instrument's clock back.
enum ClockField { CLOCK_FIELD_HOUR, CLOCK_FIELD_MINUTE, CLOCK_FIELD_DAY, CLOCK_FIELD_MONTH, CLOCK_FIELD_YEAR };
int edit_device_clock(ClockField field, int value);

// Pure text builders, shared by the operations above and by tests.
int format_background_command(bool on, double count_rate, char* out, int out_size);
