// The idle baseline for the end-to-end measurement: an empty dialog with a
// 700 ms timer that does nothing, the least any program of dosilink.exe's
// kind costs under the same Wine. It ends by itself after the seconds given
// on its command line (default 60), or when closed. One thread, the UI one.
//   baseline_dialog.exe [SECONDS]
#include <windows.h>

#include <cstdlib>

static constexpr UINT_PTR TICK_TIMER = 1;
static constexpr UINT_PTR END_TIMER = 2;
static UINT lifetime_ms = 60000;

static INT_PTR CALLBACK baseline_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(dialog, TICK_TIMER, 700, nullptr);
        SetTimer(dialog, END_TIMER, lifetime_ms, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wparam == END_TIMER) EndDialog(dialog, 0);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    int seconds = std::atoi(command_line);
    if (seconds > 0) lifetime_ms = static_cast<UINT>(seconds) * 1000;
    // An in-memory template: no controls, a caption, about the main window's size.
    struct alignas(4) {
        DLGTEMPLATE head;
        WORD menu, window_class;
        wchar_t caption[16];
    } tmpl = {};
    tmpl.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    tmpl.head.cx = 300;
    tmpl.head.cy = 200;
    lstrcpyW(tmpl.caption, L"Baseline");
    return static_cast<int>(DialogBoxIndirectParamW(instance, &tmpl.head, nullptr, baseline_proc, 0));
}
