// The table search at once, in the caller: the C library's stream and a
// second reader of the same handle would share one file position.
// Main thread only.
#include "platform/table_scan.h"
#include "platform/stream_seek.h"

void cli_table_scan_start(CliTableScan* s, std::FILE* file, uint64_t size, bool footer_read,
                          CliTableSearch search) {
    s->ends_at_footer = search(plat::stream_read_at, file, size, footer_read);
    s->done.store(true);
}

bool cli_table_scan_done(const CliTableScan* s) {
    return s->done.load();
}

bool cli_table_scan_finish(CliTableScan* s) {
    return s->ends_at_footer;
}
