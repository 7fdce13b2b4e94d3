// The diary subcommands' file calls on Windows. A file's identity is its
// volume's serial number and its file index; a new file is made with
// CREATE_NEW, which never opens an existing name (a link included).
// Main thread only; the console's control handler (a thread of the
// system's) only marks the temporary file for removal.
#include "platform/cli_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The temporary file while it exists, so that Ctrl-C, Ctrl-Break or the
// console's close leave no half-written file behind it. It is open with
// FILE_SHARE_DELETE, so the removal takes effect when the process ends.
static char pending[32768];
static std::atomic<bool> have_pending{false};

static BOOL WINAPI on_console_end(DWORD) {
    if (have_pending.load()) DeleteFileA(pending);
    return FALSE;  // and the process ends as it would have
}

static void watch_for_end(const std::string& name) {
    static bool installed = false;
    have_pending = false;
    if (name.size() >= sizeof pending) return;
    std::memcpy(pending, name.c_str(), name.size() + 1);
    have_pending = true;
    if (!installed) installed = SetConsoleCtrlHandler(on_console_end, TRUE) != 0;
}

static int errno_of(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

static void describe(HANDLE h, CliFileInfo* info) {
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_CHAR) info->kind = CLI_FILE_DEVICE;
    else if (type == FILE_TYPE_PIPE) info->kind = CLI_FILE_FIFO;
    else info->kind = CLI_FILE_OTHER;
    BY_HANDLE_FILE_INFORMATION bi;
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &bi)) return;
    info->kind = (bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? CLI_FILE_FOLDER : CLI_FILE_REGULAR;
    info->id = CliFileId{bi.dwVolumeSerialNumber, (static_cast<uint64_t>(bi.nFileIndexHigh) << 32) | bi.nFileIndexLow};
    if (info->kind == CLI_FILE_REGULAR)
        info->size = (static_cast<uint64_t>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow;
}

// A handle that only asks what the file is (no read, no write), folders included.
static HANDLE open_to_look(const std::string& path) {
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int cli_file_look(const std::string& path, CliFileInfo* info, int* error) {
    *info = CliFileInfo{CLI_FILE_MISSING, false, {0, 0}, 0, 0, 0, 0};
    DWORD attrs = GetFileAttributesA(path.c_str());
    info->link = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    HANDLE h = open_to_look(path);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return 0;
        *error = errno_of(e);
        return 1;
    }
    describe(h, info);
    CloseHandle(h);
    return 0;
}

int cli_file_open_read(const std::string& path, std::FILE** f, CliFileInfo* info, int* error) {
    *f = nullptr;
    *info = CliFileInfo{CLI_FILE_MISSING, false, {0, 0}, 0, 0, 0, 0};
    // Shared as the C library's fopen shares: the window may be writing the diary.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = errno_of(GetLastError());
        return 1;
    }
    describe(h, info);
    if (info->kind != CLI_FILE_REGULAR) {
        *error = 0;
        CloseHandle(h);
        return 1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        *error = EMFILE;
        CloseHandle(h);
        return 1;
    }
    *f = _fdopen(fd, "rb");
    if (*f == nullptr) {
        *error = errno;
        _close(fd);
        return 1;
    }
    return 0;
}

int cli_file_resolve(const std::string& path, std::string* target, int* error) {
    HANDLE h = open_to_look(path);
    if (h == INVALID_HANDLE_VALUE) {
        *error = errno_of(GetLastError());
        return 1;
    }
    static char buf[32768];
    DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    DWORD e = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf) {
        *error = n == 0 ? errno_of(e) : ENAMETOOLONG;
        return 1;
    }
    std::string s(buf, n);
    if (s.rfind("\\\\?\\UNC\\", 0) == 0) s = "\\\\" + s.substr(8);
    else if (s.rfind("\\\\?\\", 0) == 0) s = s.substr(4);
    *target = s;
    return 0;
}

static uint64_t mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

int cli_file_create_temp(const std::string& stem, std::FILE** f, std::string* path, int* error) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Names need not be secret, only new: CREATE_NEW refuses any that exists.
    static uint64_t state = 0;
    if (state == 0) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        state = static_cast<uint64_t>(counter.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                GetTickCount64();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t r = mix(state);
        std::string name = stem;
        for (int i = 0; i < 6; ++i, r /= 62) name += letters[r % 62];
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
            *error = errno_of(e);
            return 1;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        *f = fd < 0 ? nullptr : _fdopen(fd, "w+b");
        if (*f == nullptr) {
            *error = EMFILE;
            if (fd < 0) CloseHandle(h);
            else _close(fd);
            DeleteFileA(name.c_str());
            return 1;
        }
        *path = name;
        watch_for_end(name);
        return 0;
    }
    *error = EEXIST;
    return 1;
}

unsigned cli_file_new_mode() { return 0; }

int cli_file_set_access(std::FILE*, unsigned, bool, unsigned, unsigned, int*) { return 0; }

int cli_file_sync(std::FILE* f, int* error) {
    if (std::fflush(f) != 0) {
        *error = errno;
        return 1;
    }
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))))) {
        *error = errno_of(GetLastError());
        return 1;
    }
    return 0;
}

// Windows writes a file's cached data out by itself, soon enough.
void cli_file_start_writeback(std::FILE* f) { std::fflush(f); }

int cli_file_replace(const std::string& from, const std::string& to, int* error) {
    have_pending = false;  // from now on the name may be the result's
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = errno_of(GetLastError());
        return 1;
    }
    return 0;
}

void cli_file_remove(const std::string& path) {
    have_pending = false;
    DeleteFileA(path.c_str());
}

void cli_file_binary_stdout() { _setmode(_fileno(stdout), _O_BINARY); }

// Standard output is always taken as a stream here: a redirected one could
// not be cut back under Wine (SetEndOfFile failed on it), and the table
// search that guards a stream costs little beside the console's own pace.
CliStdoutKind cli_stdout_kind(uint64_t*, uint64_t*) {
    return CLI_STDOUT_STREAM;
}

void cli_stdout_guard(uint64_t) {}

void cli_stdout_unguard() {}

int cli_stdout_cut_back(uint64_t, uint64_t written) {
    return written == 0 ? 0 : 1;
}

int cli_file_size_now(std::FILE* f, uint64_t* size) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &n)) return 1;
    *size = static_cast<uint64_t>(n.QuadPart);
    return 0;
}
