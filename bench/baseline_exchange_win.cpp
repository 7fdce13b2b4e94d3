// The exchange baseline of the end-to-end measurement: the empty dialog of
// baseline_dialog_win.cpp whose 700 ms timer also makes the status exchange
// the instrument requires, with the calls dosilink.exe makes: the status
// command block ("COMMANDLINE:2" and a carriage return, zero-filled to 512
// bytes) written to ZATA.TXT, then 512 bytes of DATA.TXT read, each file
// opened uncached (FILE_FLAG_NO_BUFFERING, sector-aligned buffers) and
// closed again. The program's figures over these show what it adds to the
// exchange itself. It ends by itself after the seconds given (default 60),
// or when closed; the exit code is the number of exchanges that failed (at
// most 255). One thread, the UI one.
//   baseline_exchange.exe [SECONDS [DRIVE LETTER]]     (default drive G)
#include <windows.h>

#include <cstdlib>
#include <cstring>

static constexpr UINT_PTR TICK_TIMER = 1;
static constexpr UINT_PTR END_TIMER = 2;
static constexpr DWORD BLOCK = 512;
static UINT lifetime_ms = 60000;
static char command_path[] = "G:\\ZATA.TXT";
static char status_path[] = "G:\\DATA.TXT";
// Unbuffered transfers need sector-aligned buffers: a static aligned block
// for the command, fresh pages for the status, as the program has them.
alignas(4096) static unsigned char command_block[BLOCK];
static unsigned char* status_block;
static unsigned failed;

static int status_exchange() {
    std::memset(command_block, 0, BLOCK);
    std::memcpy(command_block, "COMMANDLINE:2\r", 14);
    HANDLE h = CreateFileA(command_path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD done = 0;
    WriteFile(h, command_block, BLOCK, &done, nullptr);
    CloseHandle(h);
    h = CreateFileA(status_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    int rc = 1;
    if (GetFileSize(h, nullptr) == BLOCK && ReadFile(h, status_block, BLOCK, &done, nullptr) && done == BLOCK)
        rc = 0;
    CloseHandle(h);
    return rc;
}

static INT_PTR end_code() {
    return failed > 255 ? 255 : static_cast<INT_PTR>(failed);
}

static INT_PTR CALLBACK baseline_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(dialog, TICK_TIMER, 700, nullptr);
        SetTimer(dialog, END_TIMER, lifetime_ms, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wparam == END_TIMER) EndDialog(dialog, end_code());
        else if (status_exchange()) ++failed;
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, end_code());
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    char* rest = command_line;
    long seconds = std::strtol(command_line, &rest, 10);
    if (seconds > 0) lifetime_ms = static_cast<UINT>(seconds) * 1000;
    while (*rest == ' ') ++rest;
    if ((*rest >= 'A' && *rest <= 'Z') || (*rest >= 'a' && *rest <= 'z')) {
        command_path[0] = status_path[0] = static_cast<char>(*rest & ~0x20);
    }
    // An empty or unready drive must not bring up a system box.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    status_block = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 1024, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!status_block) return 255;
    // An in-memory template: no controls, a caption, about the main window's size.
    struct alignas(4) {
        DLGTEMPLATE head;
        WORD menu, window_class;
        wchar_t caption[20];
    } tmpl = {};
    tmpl.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    tmpl.head.cx = 300;
    tmpl.head.cy = 200;
    lstrcpyW(tmpl.caption, L"Baseline exchange");
    return static_cast<int>(DialogBoxIndirectParamW(instance, &tmpl.head, nullptr, baseline_proc, 0));
}
