// Thin platform layer for the instrument's drive: drive types, page-aligned
// memory, and uncached whole-block file transfers. The Windows build links
// block_io_win.cpp; native tests link a scripted or POSIX version.
// Any thread; each call is self-contained (open, transfer, close).
#pragma once
#include <cstddef>

namespace plat {

void set_critical_error_mode();            // no system boxes for empty drives
void* page_alloc(size_t size);             // page-aligned, zero-filled; nullptr on failure
void page_free(void* p);

bool drive_is_removable(const char* drive_text);   // "G:"

// Each returns 0 on success, 1 on failure, as the link counts failure:
// only a failed open (or a wrong size) fails; transfer results are not examined.
int block_file_exists(const char* path);                   // opens DATA.TXT for reading and closes it
int block_write(const char* path, const void* block512);   // ZATA.TXT: OPEN_ALWAYS, write 512 bytes
int block_read(const char* path, void* block512);          // DATA.TXT: must be exactly 512 bytes

}  // namespace plat
