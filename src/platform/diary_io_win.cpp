// Win32 diary file calls. The diary is held open for reading and writing and
// shared for reading only, so a viewer can show it while nobody else writes:
// the share mode is the lock, a second writer's open fails.
#include "platform/diary_io.h"

#include <cerrno>

#include <windows.h>

namespace plat {

static thread_local int last_error = 0;

// The system's error as the errno value the callers know; 1, as the failing
// calls return. A sharing violation stays "access denied" here: the window
// tells an open that fails no more than that.
static int failed() {
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: last_error = ENOSPC; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: last_error = EACCES; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: last_error = ENOENT; break;
    case ERROR_WRITE_PROTECT: last_error = EROFS; break;
    default: last_error = EIO; break;
    }
    return 1;
}

static HANDLE handle_of(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

static intptr_t open_with(const char* path, DWORD disposition) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        return NO_DIARY_FILE;
    }
    // A pipe or a device is no file to keep a diary in.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        last_error = EINVAL;
        return NO_DIARY_FILE;
    }
    return reinterpret_cast<intptr_t>(h);
}

intptr_t diary_io_open(const char* path) { return open_with(path, OPEN_ALWAYS); }

intptr_t diary_io_open_existing(const char* path) { return open_with(path, OPEN_EXISTING); }

int diary_io_lock(intptr_t) { return 0; }

bool diary_io_in_use(const char* path) {
    // Asking to write, sharing everything: only a holder that shares no
    // writing (a diary open elsewhere) makes this open fail so.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

void diary_io_close(intptr_t file) {
    if (file != NO_DIARY_FILE) CloseHandle(handle_of(file));
}

int diary_io_size(intptr_t file, uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(handle_of(file), &li)) return failed();
    *size = static_cast<uint64_t>(li.QuadPart);
    return 0;
}

int diary_io_seek(intptr_t file, uint64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    DWORD low = SetFilePointer(handle_of(file), static_cast<LONG>(position & 0xFFFFFFFFu), &high,
                               FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return failed();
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
        if (!ReadFile(handle_of(file), p, chunk, &got, &at)) return failed();
        if (got == 0) {
            last_error = EIO;  // the file ended before len bytes
            return 1;
        }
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
        if (!WriteFile(handle_of(file), p, chunk, &put, nullptr)) return failed();
        if (put == 0) {
            last_error = ENOSPC;  // nothing taken: no room for it
            return 1;
        }
        p += put;
        len -= put;
    }
    return 0;
}

int diary_io_truncate(intptr_t file, uint64_t length) {
    if (diary_io_seek(file, length) != 0) return 1;
    return SetEndOfFile(handle_of(file)) ? 0 : failed();
}

int diary_io_last_error() { return last_error; }

}  // namespace plat
