// The table search on a thread of its own, reading with pread(2), which
// neither uses nor moves the file offset the main thread's stream reads at.
// Main thread: start, done, finish; the search's thread: search only.
#include "platform/table_scan.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

static int read_at_offset(void* ctx, uint64_t offset, void* buf, size_t len) {
    int fd = fileno(static_cast<std::FILE*>(ctx));
    char* at = static_cast<char*>(buf);
    while (len > 0) {
        ssize_t n = pread(fd, at, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        at += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

void cli_table_scan_start(CliTableScan* s, std::FILE* file, uint64_t size, bool footer_read,
                          CliTableSearch search) {
    s->ends_at_footer = false;
    s->done.store(false);
    s->thread = std::thread([s, file, size, footer_read, search] {
        s->ends_at_footer = search(read_at_offset, file, size, footer_read);
        s->done.store(true, std::memory_order_release);
    });
}

bool cli_table_scan_done(const CliTableScan* s) {
    return s->done.load(std::memory_order_acquire);
}

bool cli_table_scan_finish(CliTableScan* s) {
    if (s->thread.joinable()) s->thread.join();
    return s->ends_at_footer;
}
