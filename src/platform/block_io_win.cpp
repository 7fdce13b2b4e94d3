// Win32 side of the instrument's drive: drive types, page-aligned memory and
// the uncached 512-byte file transfers. Any thread; nothing is kept between
// calls, every transfer opens, transfers and closes.
//
// FILE_FLAG_NO_BUFFERING makes every write reach the device at once and every
// read fetch what it holds now; it needs sector-sized transfers from
// sector-aligned buffers, which the callers guarantee.
#include "platform/block_io.h"

#include <windows.h>

namespace plat {

void set_critical_error_mode() {
    SetErrorMode(SEM_FAILCRITICALERRORS);
}

void* page_alloc(size_t size) {
    // Fresh committed pages come zero-filled.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void page_free(void* p) {
    if (p) VirtualFree(p, 0, MEM_RELEASE);
}

bool drive_is_removable(const char* drive_text) {
    return GetDriveTypeA(drive_text) == DRIVE_REMOVABLE;
}

static HANDLE open_status_file(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_NO_BUFFERING, nullptr);
}

int block_file_exists(const char* path) {
    HANDLE h = open_status_file(path);
    if (h == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(h);
    return 0;
}

int block_write(const char* path, const void* block512) {
    // OPEN_ALWAYS: created when absent, never truncated.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(h, block512, 512, &written, nullptr);  // result not examined: only the open counts
    CloseHandle(h);
    return 0;
}

int block_read(const char* path, void* block512) {
    HANDLE h = open_status_file(path);
    if (h == INVALID_HANDLE_VALUE) return 1;
    if (GetFileSize(h, nullptr) != 512) {
        CloseHandle(h);
        return 1;
    }
    DWORD got = 0;
    ReadFile(h, block512, 512, &got, nullptr);  // result not examined: only the open and size count
    CloseHandle(h);
    return 0;
}

}  // namespace plat
