// The table search at once, in the caller: the C library's stream and a
// second reader of the same handle would share one file position.
// Main thread only.
#include "platform/table_scan.h"

void cli_table_scan_start(CliTableScan* s, CliInput* in) {
    s->in = in;
    s->ends_at_footer = cli_input_table_ends_at_footer(in);
    s->done.store(true);
}

bool cli_table_scan_done(const CliTableScan* s) {
    return s->done.load();
}

bool cli_table_scan_finish(CliTableScan* s) {
    return s->ends_at_footer;
}
