// Local times of the live API: a local clock reading as one comparable
// number (civil seconds: seconds since 1970-01-01 00:00:00 of the local
// calendar, no zone applied), its ISO text as watch's --json writes it, and
// that text read back. Pure; any thread.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/local_time.h"

int64_t live_civil_seconds(const plat::LocalTime& t);
// "2026-12-25T03:10:00" into out (LIVE_ISO_SIZE bytes), NUL-terminated.
constexpr int LIVE_ISO_SIZE = 32;
void live_iso_text(int64_t civil, char* out);
// Reads "YYYY-MM-DDTHH:MM:SS" (a blank may stand for the T); 0 ok, 1 not
// such a time (also a day the month does not have).
int live_parse_iso(std::string_view text, int64_t* civil);
