// Win32 diary file calls. The diary is held open for reading and writing and
// shared for reading only, so a viewer can show it while nobody else writes.
#include "platform/diary_io.h"

#include <windows.h>

namespace plat {

static HANDLE handle_of(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

static intptr_t open_with(const char* path, DWORD disposition) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return NO_DIARY_FILE;
    return reinterpret_cast<intptr_t>(h);
}

intptr_t diary_io_open(const char* path) { return open_with(path, OPEN_ALWAYS); }

intptr_t diary_io_open_existing(const char* path) { return open_with(path, OPEN_EXISTING); }

void diary_io_close(intptr_t file) {
    if (file != NO_DIARY_FILE) CloseHandle(handle_of(file));
}

int diary_io_size(intptr_t file, uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(handle_of(file), &li)) return 1;
    *size = static_cast<uint64_t>(li.QuadPart);
    return 0;
}

int diary_io_seek(intptr_t file, uint64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    DWORD low = SetFilePointer(handle_of(file), static_cast<LONG>(position & 0xFFFFFFFFu), &high,
                               FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 1;
    return 0;
}

int diary_io_read_at(intptr_t file, uint64_t offset, void* buf, size_t len) {
    char* p = static_cast<char*>(buf);
    while (len > 0) {
        DWORD chunk = len > 0x40000000u ? 0x40000000u : static_cast<DWORD>(len);
        // The offset goes with the read itself, so no separate seek can be
        // lost between the two.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_of(file), p, chunk, &got, &at) || got == 0) return 1;
        p += got;
        offset += got;
        len -= got;
    }
    return 0;
}

int diary_io_write(intptr_t file, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        DWORD chunk = len > 0x40000000u ? 0x40000000u : static_cast<DWORD>(len);
        DWORD put = 0;
        if (!WriteFile(handle_of(file), p, chunk, &put, nullptr) || put == 0) return 1;
        p += put;
        len -= put;
    }
    return 0;
}

int diary_io_truncate(intptr_t file, uint64_t length) {
    if (diary_io_seek(file, length) != 0) return 1;
    return SetEndOfFile(handle_of(file)) ? 0 : 1;
}

}  // namespace plat
