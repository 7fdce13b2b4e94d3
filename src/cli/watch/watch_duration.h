// watch's --for and --every: texts to seconds. Pure; any thread.
#pragma once

// "90", "90s", "1.5m", "2h", "1d": a positive finite number and an optional
// unit s, m, h or d, at most WATCH_DURATION_MAX seconds. 0 ok; 1 anything
// else (*seconds unchanged).
constexpr double WATCH_DURATION_MAX = 1e9;  // about 31 years
int watch_parse_duration(const char* text, double* seconds);

// --every: a number of seconds from 0 to WATCH_EVERY_MAX (0: every poll),
// without unit. 0 ok; 1 anything else, NaN and infinity included (*seconds
// unchanged).
constexpr double WATCH_EVERY_MAX = 86400.0 * 365;
int watch_parse_every(const char* text, double* seconds);
