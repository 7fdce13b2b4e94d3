// The search for where a diary's table ends (cli_table_ends_at_footer),
// run beside the conversion of `diary csv` onto standard output: what goes
// out there cannot be taken back, so the CSV is held until the search says
// the table ends at the footer, and the conversion need not wait for it.
// POSIX runs the search on a thread of its own (positioned reads leave the
// main thread's stream where it is); Windows runs it at once, in the caller.
// Started, asked and finished by the main thread only.
#pragma once
#include <atomic>
#include <thread>

#include "cli/diary/diary_input.h"

struct CliTableScan {
    std::thread thread;       // the search's, while it runs (POSIX)
    std::atomic<bool> done;   // set by the search once ends_at_footer holds its result
    bool ends_at_footer;      // written by the search before done, read by the main thread after
    CliInput* in;             // open until cli_table_scan_finish
};

// Starts the search through in's file, which must stay open until finished.
void cli_table_scan_start(CliTableScan* s, CliInput* in);
// Whether the result has come (never waits).
bool cli_table_scan_done(const CliTableScan* s);
// Waits for the search; its result.
bool cli_table_scan_finish(CliTableScan* s);
