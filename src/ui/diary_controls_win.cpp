// The local diary's controls on the main dialog: choosing the file, the
// viewer, clearing, writing now, the record period box and edit, and the
// window's side of the diary's hooks. The file work itself is the diary's
// (diary_lock is taken there); here only the window. UI thread, except the
// hooks, which the recorder also calls.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "diary/diary.h"
#include "diary/diary_hooks.h"
#include "platform/diary_io.h"
#include "session/refresh.h"
#include "ui/handlers_win.h"
#include "ui/ids.h"
#include "ui/main_dialog_win.h"
#include "ui/operator_texts.h"
#include "ui/text_win.h"

static HWND dialog() { return main_dialog.window; }

static void show_count(int count) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%d", count);
    SetDlgItemTextW(dialog(), IDC_DIARY_COUNT, text);
}

static void enable_diary_buttons(bool enabled) {
    EnableWindow(GetDlgItem(dialog(), IDC_DIARY_CLEAR), enabled);
    EnableWindow(GetDlgItem(dialog(), IDC_DIARY_WRITE), enabled);
    EnableWindow(GetDlgItem(dialog(), IDC_DIARY_OPEN), enabled);
}

// The path, the count and the buttons as the diary is now: a refused choice
// may have had to let go of the open diary and not got it back.
static void show_diary_state() {
    bool open;
    int count;
    {
        std::lock_guard<std::mutex> hold(diary_lock);
        open = diary_file.file != plat::NO_DIARY_FILE;
        count = diary_file.record_count;
    }
    if (open) {
        show_count(count);
        return;
    }
    enable_diary_buttons(false);
    SetDlgItemTextW(dialog(), IDC_DIARY_COUNT, L"");
    SetDlgItemTextW(dialog(), IDC_DIARY_PATH, L"");
}

static void show_refusal(DiaryOpenResult result) {
    // The system's default caption: no diary text of its own exists for it.
    message_box_1251(dialog(), diary_refusal_text(result, locked_status_language()), nullptr,
                     MB_OK | MB_ICONINFORMATION);
}

// A new name typed without extension becomes NAME.html, so the viewer knows
// the file. The dialog's own default extension does not do it everywhere
// (Wine's open dialog drops it again for a file that does not exist yet). An
// existing file of exactly the typed name is taken as it is.
static void add_default_extension(wchar_t* name, size_t room) {
    const wchar_t* base = name;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') base = p + 1;
    if (std::wcschr(base, L'.')) return;
    if (GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) return;
    if (std::wcslen(name) + 5 < room) std::wcscat(name, L".html");
}

INT_PTR choose_diary() {
    if (main_dialog.ending) return TRUE;
    wchar_t chosen[260] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog();
    ofn.lpstrFilter = L"html\0*.html\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = 260;
    ofn.lpstrDefExt = L"html";
    // OFN_NOCHANGEDIR: the program's current folder stays where it was, even
    // after the operator browsed the instrument's drive.
    ofn.Flags = OFN_CREATEPROMPT | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ofn)) return TRUE;  // cancelled: nothing changes
    // The dialog's loop runs the timer too: the connection may have ended
    // while it was open. Nothing is made or written after the end.
    if (main_dialog.ending) return TRUE;
    add_default_extension(chosen, 260);

    // The diary's file calls take ANSI paths. A name the ANSI code page cannot
    // spell would name another file (or none): refuse it instead.
    char path[260];
    BOOL lossy = FALSE;
    bool utf8 = GetACP() == CP_UTF8;  // spells every name; takes no loss report
    int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, chosen, -1, path, sizeof path,
                                    nullptr, utf8 ? nullptr : &lossy);
    if (bytes <= 0 || lossy) {
        show_refusal(DIARY_CANNOT_OPEN);
        return TRUE;
    }
    DiaryOpenResult result = diary_open_chosen(path, device_title);
    if (result != DIARY_OPENED) {
        // As a rule the diary that was open stays open; if it could not be
        // taken back, the window shows that none is.
        show_diary_state();
        show_refusal(result);
        return TRUE;
    }
    int count;
    {
        std::lock_guard<std::mutex> hold(diary_lock);
        count = diary_file.record_count;
    }
    enable_diary_buttons(true);
    show_count(count);
    SetDlgItemTextW(dialog(), IDC_DIARY_PATH, chosen);
    return TRUE;
}

INT_PTR open_diary_viewer() {
    if (main_dialog.ending) return TRUE;
    char path[sizeof diary_file.diary_path];
    bool open;
    {
        std::lock_guard<std::mutex> hold(diary_lock);
        open = diary_file.file != plat::NO_DIARY_FILE;
        std::memcpy(path, diary_file.diary_path, sizeof path);
    }
    path[sizeof path - 1] = 0;
    if (!open) {
        message_box_1251(dialog(), prompt_text(PROMPT_SELECT_DIARY_FIRST, locked_status_language()), nullptr, MB_OK);
        return TRUE;
    }
    ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOW);
    return TRUE;
}

INT_PTR clear_diary() {
    if (main_dialog.ending) return TRUE;
    {
        std::lock_guard<std::mutex> hold(diary_lock);
        if (diary_file.file == plat::NO_DIARY_FILE) return TRUE;
    }
    int language = locked_status_language();
    int answer = message_box_1251(dialog(), prompt_text(PROMPT_CLEAR_LOCAL_DIARY, language),
                                  prompt_caption(PROMPT_CLEAR_LOCAL_DIARY, language),
                                  MB_ICONINFORMATION | MB_YESNO);
    if (answer != IDYES || main_dialog.ending) return TRUE;
    int result = diary_clear_file(device_title);
    if (result == 0) {
        show_count(0);
    } else if (result == 2) {
        // The new head could not be written and the diary was closed.
        enable_diary_buttons(false);
        SetDlgItemTextW(dialog(), IDC_DIARY_COUNT, L"");
        SetDlgItemTextW(dialog(), IDC_DIARY_PATH, L"");
        show_refusal(DIARY_CANNOT_WRITE);
    }
    return TRUE;
}

INT_PTR on_write_record_now() {
    if (main_dialog.ending) return TRUE;
    write_record_now();  // shows the new count itself
    return TRUE;
}

INT_PTR on_record_period_box() {
    bool on = SendDlgItemMessageW(dialog(), IDC_RECORD_PERIOD_ON, BM_GETCHECK, 0, 0) == BST_CHECKED;
    set_record_period_on(on);
    EnableWindow(GetDlgItem(dialog(), IDC_RECORD_PERIOD), on);
    return TRUE;
}

INT_PTR on_record_period_edit(int notification) {
    if (notification == EN_KILLFOCUS) reload_countdown(GetDlgItemInt(dialog(), IDC_RECORD_PERIOD, nullptr, FALSE));
    return TRUE;
}

// Recorder thread too: these send messages to the UI thread, so the caller
// never holds diary_lock here (the UI thread may be waiting for it).
unsigned diary_record_period() {
    BOOL ok = FALSE;
    UINT period = GetDlgItemInt(main_dialog.window, IDC_RECORD_PERIOD, &ok, FALSE);
    return ok ? period : 0;
}

void diary_count_changed(int count) { show_count(count); }

// The window shows the count, which a failed write leaves where it was; it
// has no other place to say so.
void diary_write_failed(int, int) {}
