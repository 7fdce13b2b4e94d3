// The diary subcommands' file calls on Windows. A file's identity is its
// volume's serial number and its file index; a new file is made with
// CREATE_NEW, which never opens an existing name (a link included).
// Main thread only; the console's control handler (a thread of the
// system's) only removes the temporary file, cuts standard output's file
// back, and ends the process.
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
// Standard output's file while csv writes it: where it is cut back to, and
// the thread that writes it, held still while it is cut.
static std::atomic<bool> have_stdout_cut{false};
static uint64_t stdout_cut = 0;
static HANDLE stdout_file = INVALID_HANDLE_VALUE;
static HANDLE writer = nullptr;
static DWORD writer_id = 0;

static uint64_t size_of(HANDLE h, bool* ok) {
    LARGE_INTEGER n;
    *ok = GetFileSizeEx(h, &n) != 0;
    return *ok ? static_cast<uint64_t>(n.QuadPart) : 0;
}

static int set_end(HANDLE h, uint64_t at) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(at);
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : 1;
}

static BOOL WINAPI on_console_end(DWORD) {
    if (have_pending.load()) DeleteFileA(pending);
    if (!have_stdout_cut.load()) return FALSE;  // and the process ends as it would have
    // The handler runs beside the main thread, which may be writing a
    // block: it is held first (GetThreadContext returns once it really
    // stands), so that nothing of it lands after the cut.
    if (GetCurrentThreadId() != writer_id && SuspendThread(writer) != static_cast<DWORD>(-1)) {
        alignas(16) CONTEXT context;
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(writer, &context);
    }
    bool ok;
    uint64_t size = size_of(stdout_file, &ok);
    // Only a file this run made longer is cut.
    if (have_stdout_cut.load() && ok && size > stdout_cut) set_end(stdout_file, stdout_cut);
    // Ended here: the C library's exit would flush and write on.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

static void install_end_handler() {
    static bool installed = false;
    if (!installed) installed = SetConsoleCtrlHandler(on_console_end, TRUE) != 0;
}

static void watch_for_end(const std::string& name) {
    have_pending = false;
    if (name.size() >= sizeof pending) return;
    std::memcpy(pending, name.c_str(), name.size() + 1);
    have_pending = true;
    install_end_handler();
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

CliStdoutKind cli_stdout_kind(uint64_t* begins_at, uint64_t* ends_at) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return CLI_STDOUT_STREAM;
    bool ok;
    uint64_t size = size_of(h, &ok);
    LARGE_INTEGER zero, at;
    zero.QuadPart = 0;
    if (!ok || !SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return CLI_STDOUT_STREAM;
    // Only a file whose end this handle may move is one to cut back: not
    // one opened for appending only, nor, under Wine, a file the Unix
    // shell opened (every change of its size is refused there). Setting
    // the end it has already tells, and changes nothing.
    if (set_end(h, size) != 0) return CLI_STDOUT_STREAM;
    *begins_at = static_cast<uint64_t>(at.QuadPart);
    *ends_at = size;
    return CLI_STDOUT_FILE;
}

void cli_stdout_guard(uint64_t at) {
    // Before anything is written: each block then reaches the file whole
    // in one write, and nothing waits in a buffer to land after a cut.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (writer == nullptr &&
        !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &writer,
                         THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
        writer = nullptr;
    writer_id = GetCurrentThreadId();
    stdout_file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    stdout_cut = at;
    have_stdout_cut = true;
    install_end_handler();
}

void cli_stdout_unguard() {
    have_stdout_cut = false;
}

// Up to len bytes of standard output's file from offset, read through a
// handle of our own on it (standard output is mostly open for writing only).
static std::string read_back(HANDLE out, uint64_t offset, size_t len) {
    static wchar_t path[32768];
    DWORD n = GetFinalPathNameByHandleW(out, path, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= 32768) return {};
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    CliFileInfo a{}, b{};
    describe(out, &a);
    describe(h, &b);
    std::string data;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (cli_file_same(a.id, b.id) && SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
        data.resize(len);
        if (!ReadFile(h, data.data(), static_cast<DWORD>(len), &got, nullptr)) got = 0;
        data.resize(got);
    }
    CloseHandle(h);
    return data;
}

int cli_stdout_cut_back(uint64_t at, uint64_t written) {
    if (written == 0) return 0;
    std::fflush(stdout);
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    bool ok;
    uint64_t size = size_of(h, &ok);
    if (!ok) return 1;
    // What others wrote into the file after this run's bytes (stderr
    // sharing it: a read error told), kept; a few lines at most.
    uint64_t ours_end = at + written;
    std::string after;
    if (size > ours_end) after = read_back(h, ours_end, size - ours_end < 65536 ? size - ours_end : 65536);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    if (set_end(h, at) != 0 || !SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return 1;
    const char* data = after.data();
    size_t len = after.size();
    while (len > 0) {
        DWORD n = 0;
        if (!WriteFile(h, data, static_cast<DWORD>(len), &n, nullptr) || n == 0) return 1;
        data += n;
        len -= n;
    }
    return 0;
}

int cli_file_size_now(std::FILE* f, uint64_t* size) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &n)) return 1;
    *size = static_cast<uint64_t>(n.QuadPart);
    return 0;
}
