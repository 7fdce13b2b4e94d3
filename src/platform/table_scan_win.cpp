// The table search at once, in the caller: the C library's stream and a
// second reader of the same handle would share one file position.
// Main thread only.
#include "platform/table_scan.h"

#include "platform/stream_seek.h"

// Through the stream itself, which the main thread is not reading meanwhile.
static int read_in_stream(void* ctx, uint64_t offset, void* buf, size_t len) {
    std::FILE* f = static_cast<std::FILE*>(ctx);
    if (plat::stream_seek(f, offset) != 0) return 1;
    return std::fread(buf, 1, len, f) == len ? 0 : 1;
}

void cli_table_scan_start(CliTableScan* s, std::FILE* file, uint64_t size, CliTableSearch search) {
    s->ends_at_footer = search(read_in_stream, file, size);
    s->done.store(true);
}

bool cli_table_scan_done(const CliTableScan* s) {
    return s->done.load();
}

bool cli_table_scan_finish(CliTableScan* s) {
    return s->ends_at_footer;
}
