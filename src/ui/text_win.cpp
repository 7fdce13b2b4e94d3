// Windows-1251 -> UTF-16 at the window boundary. Any thread may convert; the
// setters send messages and so follow the window's own thread rules.
#include "ui/text_win.h"

// Converts a text with MultiByteToWideChar in two calls, the first for the length and the second
// to fill the string, and hands the result to the wide-character window calls. Null, empty or
// failed input gives an empty string.
static std::wstring widen(UINT code_page, const char* text) {
    if (!text || !*text) return std::wstring();
    int length = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(code_page, 0, text, -1, wide.data(), length);
    // Passing -1 made the length count the terminating zero: "Eng" gives 4 and is cut to 3.
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::wstring widen_1251(const char* text) { return widen(1251, text); }
std::wstring widen_ansi(const char* text) { return widen(CP_ACP, text); }

void set_text_1251(HWND window, const char* text) {
    SetWindowTextW(window, widen_1251(text).c_str());
}

void set_item_text_1251(HWND dialog, int id, const char* text) {
    SetDlgItemTextW(dialog, id, widen_1251(text).c_str());
}

void combo_add_1251(HWND combo, const char* text) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen_1251(text).c_str()));
}

int message_box_1251(HWND owner, const char* text, const char* caption, UINT type) {
    std::wstring wide_text = widen_1251(text);
    // A null caption has to stay null: widened, it would become an empty title.
    if (!caption) return MessageBoxW(owner, wide_text.c_str(), nullptr, type);
    std::wstring wide_caption = widen_1251(caption);
    return MessageBoxW(owner, wide_text.c_str(), wide_caption.c_str(), type);
}
