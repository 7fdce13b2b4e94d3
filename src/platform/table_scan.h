// The search for where a diary's table ends (cli_table_ends_at_footer),
// run beside the conversion of `diary csv` onto standard output: what goes
// out there cannot be taken back, so the CSV is held until the search says
// the table ends at the footer, and the conversion need not wait for it.
// POSIX runs the search on a thread of its own (positioned reads leave the
// main thread's stream where it is); Windows runs it at once, in the caller.
// Started, asked and finished by the main thread only.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

// The search, over size bytes of ctx's file read through read (0: all read);
// footer_read: the footer was found at the end when the file was opened.
typedef bool (*CliTableSearch)(int (*read)(void* ctx, uint64_t offset, void* buf, size_t len), void* ctx,
                               uint64_t size, bool footer_read);

struct CliTableScan {
    std::thread thread;       // the search's, while it runs (POSIX)
    std::atomic<bool> done;   // set by the search once ends_at_footer holds its result
    bool ends_at_footer;      // written by the search before done, read by the main thread after
};

// Starts the search through file (size bytes), which must stay open until finished.
void cli_table_scan_start(CliTableScan* s, std::FILE* file, uint64_t size, bool footer_read,
                          CliTableSearch search);
// Whether the result has come (never waits).
bool cli_table_scan_done(const CliTableScan* s);
// Waits for the search; its result.
bool cli_table_scan_finish(CliTableScan* s);
