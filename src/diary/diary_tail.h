// The file primitives shared by the diary's own files (not for other
// subsystems): diary_tail.cpp. Callers hold diary_lock.
#pragma once
#include <cstdint>
#include <string_view>

struct DiaryScanResult;

// Writes text over the file from position at, where old_tail (the file's
// old content from at to its end) began. On a failed or short write the old
// tail is put back and whatever was added is cut, so a diary still ends with
// its footer and holds only whole rows. 0 on success, 1 on failure (*error,
// when given, is then the failed write's errno value).
int diary_replace_tail(intptr_t file, uint64_t at, std::string_view text,
                       std::string_view old_tail, int* error = nullptr);
// Scans the open file in blocks (diary_scan through diary_io_read_at).
// 0 when scanned, 1 on a read error.
int diary_scan_file(intptr_t file, DiaryScanResult* scan);
