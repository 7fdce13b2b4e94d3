// The file primitives of the diary's own files: putting a new tail over the
// file without losing its footer, and scanning the open file. Callers hold
// diary_lock.
#include "diary/diary_tail.h"

#include "diary/diary_scan.h"
#include "platform/diary_io.h"

int diary_replace_tail(intptr_t file, uint64_t at, std::string_view text,
                       std::string_view old_tail, int* error) {
    if (plat::diary_io_seek(file, at) == 0 && plat::diary_io_write(file, text.data(), text.size()) == 0)
        return 0;
    if (error) *error = plat::diary_io_last_error();
    // Cutting first gives back the space the failed write took, so putting the
    // old tail (the footer, as a rule) back never needs more room than it had.
    plat::diary_io_truncate(file, at + old_tail.size());
    plat::diary_io_seek(file, at);
    plat::diary_io_write(file, old_tail.data(), old_tail.size());
    return 1;
}

static int read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    return plat::diary_io_read_at(*static_cast<intptr_t*>(ctx), offset, buf, len);
}

int diary_scan_file(intptr_t file, DiaryScanResult* scan) {
    uint64_t size = 0;
    if (plat::diary_io_size(file, &size) != 0) {
        scan->verdict = DIARY_SCAN_READ_ERROR;
        return 1;
    }
    return diary_scan(read_at, &file, size, scan);
}
