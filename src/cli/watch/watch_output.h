// What watch prints and serves from the refresh's sample: the text line,
// the JSON line, the CSV record and the metrics snapshot. Pure.
#pragma once
#include <cstdint>
#include <string>

#include "live/metrics.h"
#include "platform/local_time.h"
#include "session/sample.h"

// "2026-12-22 09:41:03"
std::string watch_time_text(const plat::LocalTime& t);
// One line for people, ending in "\n": time, mode, value and unit as the
// panel shows them, the statistical error (Dose: the measuring time), and
// "OVER" when the reading is over its threshold. Control characters come out
// as \xHH.
std::string watch_text_line(const RefreshSample& s);
// One JSON object and "\n" (numbers in their shortest round-trip form,
// control characters as \u00XX; the normalized value at the diary row's figure).
std::string watch_json_line(const RefreshSample& s);
// The CSV record of s numbered number, as `diary csv` lists the row.
std::string watch_csv_line(const RefreshSample& s, int number);
// The metrics of the last sample; connected false leaves the readings out.
MetricsSnapshot watch_metrics_of(const RefreshSample& s, bool connected, uint64_t polls,
                                 uint64_t lost_connections, uint64_t diary_records);
