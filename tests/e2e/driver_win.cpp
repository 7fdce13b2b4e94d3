// e2e driver: reads and drives the program's dialog from outside, from a
// second Windows process in the same Wine prefix and wineserver.
//
// One command per line on stdin, one reply line on stdout: "ok JSON" or
// "err MESSAGE". Texts are UTF-8 on both sides and UTF-16 towards the
// windows (the A calls across processes convert with our own code page, and
// CB_GETLBTEXT through A returns UTF-16 bytes under Wine). Waits poll every
// 10 ms up to a time-out given in milliseconds. Single-threaded.
//
// A target names a window: "main" (the program's dialog), "box" (the
// innermost visible popup: message box, open-file dialog, its prompt),
// "0xHEX" (a handle), optionally followed by ":ID" for a child control
// (decimal or 0x hex); a bare number is a control of main ("1035").
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Answers text commands by inspecting another process's windows and by sending or posting messages
// to them. main reads a line, run splits it and picks the command, resolve turns a target word
// into a window handle, and the json helpers build the reply. main_dialog and self_pid are shared
// by the searches; self_pid has to be set before the first one, because it keeps the driver's own
// windows out. Commands such as click, type, key and close only post, so their reply can come
// before the effect, and the wait commands are the way to see it.
static HWND main_dialog;   // cached by wait_main, re-checked with IsWindow
static DWORD self_pid;

// ---- text helpers -------------------------------------------------------

static std::string to_utf8(const wchar_t* w, int n = -1) {
    if (n < 0) n = (int)wcslen(w);
    // WideCharToMultiByte treats a length of 0 as an error, so empty text returns early. With an
    // explicit length no terminator is counted, and the string gets exactly the converted bytes.
    if (n == 0) return {};
    int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string s(len, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), len, nullptr, nullptr);
    return s;
}

static std::wstring to_wide(const std::string& s) {
    if (s.empty()) return {};
    int len = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(len, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), len);
    return w;
}

static std::string json_str(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) { char b[8]; snprintf(b, sizeof b, "\\u%04x", c); o += b; }
            else o += (char)c;
        }
    }
    return o + "\"";
}

static std::string json_bool(bool b) { return b ? "true" : "false"; }
static std::string json_int(long long v) { return std::to_string(v); }
// Hex inside quotes, because JSON has no hex numbers. Without the quotes it is the "0xHEX" form
// that resolve accepts, so a client can use a reported handle as a target.
static std::string json_hwnd(HWND h) {
    char b[32]; snprintf(b, sizeof b, "\"0x%llx\"", (unsigned long long)(uintptr_t)h); return b;
}
// The order is left, top, right, bottom: the last two are edges, not a width and a height.
static std::string json_rect(const RECT& r) {
    char b[96]; snprintf(b, sizeof b, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom); return b;
}

// Backslash escapes in typed arguments: \n \r \t \\ \s (space) \e (empty);
// any other backslash stays as it is (so C:\work\x.html passes through).
static std::string unescape(const std::string& s) {
    // A path whose folder name starts with n, r, t, s or e needs a doubled backslash: C:\\temp
    // gives C:\temp, while C:\temp would give a tab. A lone backslash at the end of the text is
    // kept.
    std::string o;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\' || i + 1 == s.size()) { o += s[i]; continue; }
        char c = s[++i];
        if (c == 'n') o += '\n';
        else if (c == 'r') o += '\r';
        else if (c == 't') o += '\t';
        else if (c == 's') o += ' ';
        else if (c == 'e') {}
        else if (c == '\\') o += c;
        else { o += '\\'; o += c; }
    }
    return o;
}

static std::string window_text(HWND h) {
    wchar_t buf[4096];
    LRESULT n = 0;
    // WM_GETTEXT is sent because GetWindowText does not fetch a control's text from another
    // process. The time-out keeps a hung program from blocking the driver; the result is then
    // empty, just as for a window without text.
    if (!SendMessageTimeoutW(h, WM_GETTEXT, 4096, (LPARAM)buf, SMTO_ABORTIFHUNG, 3000, (PDWORD_PTR)&n))
        return {};
    buf[n < 4096 ? n : 4095] = 0;
    return to_utf8(buf, (int)n);
}

static std::string class_name(HWND h) {
    wchar_t buf[256];
    int n = GetClassNameW(h, buf, 256);
    return to_utf8(buf, n);
}

// ---- finding windows ----------------------------------------------------

static DWORD pid_of(HWND h) { DWORD p = 0; GetWindowThreadProcessId(h, &p); return p; }

// #32770 is the system's class for dialogs; message boxes and the common file dialogs have it too,
// so further tests tell them apart.
static bool is_dialog(HWND h) { return class_name(h) == "#32770"; }
// Control 0xFFFF holds a message box's text, but other dialogs may use the same id for labels.
// Control 0x47c, the file name field that open_file fills, rules out the file dialog.
static bool is_message_box(HWND h) { return GetDlgItem(h, 0xFFFF) != nullptr && !GetDlgItem(h, 0x47c); }

struct TopList { std::vector<HWND> v; };
static BOOL CALLBACK collect_top(HWND h, LPARAM lp) {
    ((TopList*)lp)->v.push_back(h);
    // Returning FALSE would end the enumeration at the first window.
    return TRUE;
}
// The list is a snapshot in EnumWindows order. A window in it may be gone by the time a caller
// looks at it, so the callers' tests have to cope with a dead handle.
static std::vector<HWND> top_windows() {
    TopList l;
    EnumWindows(collect_top, (LPARAM)&l);
    return l.v;
}

// The program's dialog: a visible top-level #32770 of another process,
// owned by nobody, that is not a message box; its caption starts with prefix.
static HWND find_main(const std::string& prefix) {
    for (HWND h : top_windows()) {
        if (pid_of(h) == self_pid || !IsWindowVisible(h) || !is_dialog(h)) continue;
        if (GetWindow(h, GW_OWNER) || is_message_box(h)) continue;
        // This test comes last because window_text sends a message and may wait up to 3 seconds;
        // the cheaper tests have ruled out most windows by then. rfind with position 0 matches
        // only at the start of the caption.
        if (!prefix.empty() && window_text(h).rfind(prefix, 0) != 0) continue;
        return h;
    }
    return nullptr;
}

// Visible popups (#32770 of another process other than main), innermost
// first: a popup that owns another visible popup comes after it.
static std::vector<HWND> popups() {
    // The main dialog has to be known before the list is built, or it would be counted as a popup
    // itself and wait_idle would never see an empty list.
    if (!main_dialog || !IsWindow(main_dialog)) main_dialog = find_main("");
    std::vector<HWND> all;
    for (HWND h : top_windows()) {
        if (h == main_dialog || pid_of(h) == self_pid || !IsWindowVisible(h) || !is_dialog(h)) continue;
        all.push_back(h);
    }
    // An owner goes behind the windows that do not own a popup. If file dialog A owns prompt B,
    // inner is [B] and outer is [A], so B comes first and is the one "box" names.
    std::vector<HWND> inner, outer;
    for (HWND h : all) {
        bool owns = false;
        for (HWND o : all) if (o != h && GetWindow(o, GW_OWNER) == h) owns = true;
        (owns ? outer : inner).push_back(h);
    }
    inner.insert(inner.end(), outer.begin(), outer.end());
    return inner;
}

// An empty caption takes the first popup, the innermost; otherwise the caption has to match as a
// whole, unlike the prefix in find_main.
static HWND find_box(const std::string& caption) {
    for (HWND h : popups())
        if (caption.empty() || window_text(h) == caption) return h;
    return nullptr;
}

// ---- targets ------------------------------------------------------------

static bool parse_number(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    // Base 0 lets the text choose: "1035" is decimal, "0x40b" is the same number in hex, and a
    // leading 0 means octal. Anything left over after the digits makes the parse fail.
    v = strtoll(s.c_str(), &end, 0);
    return *end == 0;
}

// Returns null with the reason in err on failure; err is left alone on success. The window part is
// found first and the control is then looked up inside it, so "box:2" is control 2 of the
// innermost popup.
static HWND resolve(const std::string& target, std::string& err) {
    std::string win = target, id;
    size_t c = target.find(':');
    if (c != std::string::npos) { win = target.substr(0, c); id = target.substr(c + 1); }
    long long n;
    // A bare "1035" is rewritten to main and control 1035. A number starting with 0x is left for
    // the handle branch, so a control id in hex has to be written after a colon, as in
    // "main:0x40b".
    if (c == std::string::npos && parse_number(target, n) && target.rfind("0x", 0) != 0) { win = "main"; id = target; }
    HWND h = nullptr;
    if (win == "main") {
        // The cached handle dies when the program is closed and started again, so it is checked on
        // each use and searched for anew without a caption prefix.
        if (!main_dialog || !IsWindow(main_dialog)) main_dialog = find_main("");
        h = main_dialog;
        if (!h) { err = "no main dialog"; return nullptr; }
    } else if (win == "box") {
        h = find_box("");
        if (!h) { err = "no popup"; return nullptr; }
    } else if (parse_number(win, n)) {
        h = (HWND)(uintptr_t)n;
        if (!IsWindow(h)) { err = "no such window " + win; return nullptr; }
    } else { err = "bad target " + target; return nullptr; }
    if (!id.empty()) {
        if (!parse_number(id, n)) { err = "bad control id " + id; return nullptr; }
        HWND ch = GetDlgItem(h, (int)n);
        if (!ch) { err = "no control " + id; return nullptr; }
        h = ch;
    }
    return h;
}

// ---- waits --------------------------------------------------------------

template <class F>
static bool poll(long long timeout_ms, F done) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        // The condition is tested before the time, so a time-out of 0 still makes one test. The
        // unsigned subtraction stays right when GetTickCount wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms.
        if ((long long)(GetTickCount() - start) >= timeout_ms) return false;
        Sleep(10);
    }
}

// ---- state --------------------------------------------------------------

static HWND focus_of(HWND w) {
    GUITHREADINFO gi{};
    // GetGUIThreadInfo fails unless cbSize is set. It is used because GetFocus sees only the
    // calling thread's own windows.
    gi.cbSize = sizeof gi;
    DWORD tid = GetWindowThreadProcessId(w, nullptr);
    if (!GetGUIThreadInfo(tid, &gi)) return nullptr;
    return gi.hwndFocus;
}

static std::string describe(HWND h, bool with_text = true) {
    RECT r{}, cr{};
    GetWindowRect(h, &r);
    GetClientRect(h, &cr);
    // The style goes through unsigned long so that WS_POPUP, the top bit, prints as 2147483648 and
    // not as a negative number. The client rectangle here starts at 0,0 and so gives a size; the
    // client command gives screen coordinates.
    std::string s = "{\"hwnd\":" + json_hwnd(h) + ",\"id\":" + json_int(GetDlgCtrlID(h)) +
        ",\"class\":" + json_str(class_name(h)) +
        ",\"visible\":" + json_bool(IsWindowVisible(h)) +
        ",\"enabled\":" + json_bool(IsWindowEnabled(h)) +
        ",\"style\":" + json_int((unsigned long)GetWindowLongW(h, GWL_STYLE)) +
        ",\"rect\":" + json_rect(r) + ",\"client\":" + json_rect(cr);
    if (with_text) s += ",\"text\":" + json_str(window_text(h));
    std::string cls = class_name(h);
    // BM_GETCHECK has a meaning only for buttons, so "check" is missing from the reply for other
    // classes.
    if (cls == "Button")
        s += ",\"check\":" + json_int(SendMessageW(h, BM_GETCHECK, 0, 0));
    return s + "}";
}

static std::string combo_items(HWND h) {
    LRESULT n = SendMessageW(h, CB_GETCOUNT, 0, 0);
    std::string s = "[";
    for (LRESULT i = 0; i < n; i++) {
        wchar_t buf[1024];
        LRESULT len = SendMessageW(h, CB_GETLBTEXTLEN, i, 0);
        // The buffer has to hold the terminator as well, so an item of 1024 units or more is not
        // fetched and appears as an empty string. Its place in the array stays, which keeps
        // positions equal to list indices.
        if (len < 0 || len >= 1024) len = 0;
        else len = SendMessageW(h, CB_GETLBTEXT, i, (LPARAM)buf);
        if (len < 0) len = 0;
        if (i) s += ",";
        s += json_str(to_utf8(buf, (int)len));
    }
    return s + "]";
}

struct ChildList { std::vector<HWND> v; HWND parent; };
static BOOL CALLBACK collect_child(HWND h, LPARAM lp) {
    auto* l = (ChildList*)lp;
    // EnumChildWindows also visits grandchildren, such as the edit inside a combo box; only direct
    // children of the window are kept.
    if (GetParent(h) == l->parent) l->v.push_back(h);
    return TRUE;
}

// ---- GDI objects of another process -----------------------------------
// Wine reports no GetGuiResources counts, but keeps every process's GDI
// objects in the handle table that the process's PEB points to
// (GdiSharedHandleTable): 65536 entries of 24 bytes, an entry in use when its
// type byte is non-zero. Read it across processes and count by type.

struct GdiEntry {
    unsigned long long object;
    unsigned long owner;
    unsigned short unique;
    unsigned char type, flags;
    unsigned long long user;
};
// The entries are copied raw from the other process, so the layout has to match exactly: 8 + 4 + 2
// + 1 + 1 + 8 = 24 bytes, with the 4-byte long of Windows.
static_assert(sizeof(GdiEntry) == 24);

typedef LONG(WINAPI* QueryProcess)(HANDLE, int, void*, ULONG, ULONG*);

static std::string gdi_table(HANDLE process) {
    struct { void* reserved1; void* peb; void* reserved2[4]; } info{};
    auto query = (QueryProcess)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    // Information class 0 fills in the basic process data, whose second pointer is the PEB
    // address. Each failure here returns the JSON value null, which the gdi command puts into its
    // reply as it is.
    if (!query || query(process, 0, &info, sizeof info, nullptr) != 0 || !info.peb) return "null";
    void* table = nullptr;
    SIZE_T got = 0;
    // The PEB belongs to the other process, so its address cannot be dereferenced here; both the
    // table pointer and the table itself are copied with ReadProcessMemory.
    if (!ReadProcessMemory(process, (char*)info.peb + 0xF8, &table, sizeof table, &got) || !table) return "null";
    const int count = 0x10000;
    std::vector<GdiEntry> e(count);
    // The whole table, 65536 * 24 = 1572864 bytes, has to arrive; counts from a partial copy would
    // be too low.
    if (!ReadProcessMemory(process, table, e.data(), count * sizeof(GdiEntry), &got) || got != count * sizeof(GdiEntry))
        return "null";
    int total = 0, by_type[256] = {};
    for (const GdiEntry& x : e)
        if (x.type) { total++; by_type[x.type]++; }
    // "total" is written first, so each type that follows can begin with a comma. Types without
    // objects are left out.
    std::string s = "{\"total\":" + json_int(total);
    for (int t = 1; t < 256; t++)
        if (by_type[t]) { char b[32]; snprintf(b, sizeof b, ",\"%d\":%d", t, by_type[t]); s += b; }
    return s + "}";
}

// ---- keys ---------------------------------------------------------------

static int vk_of(const std::string& name) {
    if (name == "return" || name == "enter") return VK_RETURN;
    if (name == "tab") return VK_TAB;
    if (name == "escape" || name == "esc") return VK_ESCAPE;
    if (name == "back" || name == "backspace") return VK_BACK;
    if (name == "space") return VK_SPACE;
    if (name == "down") return VK_DOWN;
    if (name == "up") return VK_UP;
    if (name == "left") return VK_LEFT;
    if (name == "right") return VK_RIGHT;
    if (name == "f4") return VK_F4;
    long long n;
    // Other keys are given by their virtual-key code, for example 0x74 for F5. A plain "5" is
    // therefore code 5, not the digit key, which is 0x35. The result 0 stands for an unknown name,
    // since no key has that code.
    if (parse_number(name, n)) return (int)n;
    return 0;
}

// The keys are posted, not sent, so that they pass through the dialog's message loop, where Tab,
// Return and Escape get their dialog meaning.
static void post_key(HWND h, int vk, bool shift) {
    UINT sc = MapVirtualKeyW(vk, 0);
    if (shift) PostMessageW(h, WM_KEYDOWN, VK_SHIFT, 1);
    // The low word is the repeat count and the scan code starts at bit 16. Return, with scan code
    // 0x1C, gives 0x001C0001; the key-up adds bits 30 and 31, for a key that was down and is now
    // released, making 0xC01C0001.
    PostMessageW(h, WM_KEYDOWN, vk, 1 | (sc << 16));
    PostMessageW(h, WM_KEYUP, vk, 1 | (sc << 16) | (1u << 30) | (1u << 31));
    if (shift) PostMessageW(h, WM_KEYUP, VK_SHIFT, 1 | (1u << 30) | (1u << 31));
}

// ---- commands -----------------------------------------------------------

static std::vector<std::string> split(const std::string& line, std::vector<size_t>& starts) {
    // starts runs parallel to the words and holds where each begins in the line. "text  main:1035"
    // with two spaces gives 0 and 6. Only spaces separate words.
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') i++;
        if (i >= line.size()) break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') j++;
        starts.push_back(i);
        w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

static std::string run(const std::string& line) {
    std::vector<size_t> at;
    std::vector<std::string> w = split(line, at);
    if (w.empty()) return "err empty command";
    const std::string& cmd = w[0];
    // rest of the line after word k (the raw text, one separating space)
    auto rest = [&](size_t k) -> std::string {
        if (w.size() <= k) return {};
        // Cutting the original line keeps runs of spaces inside the text, which joining the words
        // would lose. Spaces before the first word of the text are dropped; \s puts one there.
        return unescape(line.substr(at[k]));
    };
    // n is a word's index, with the command itself at 0, so need(1) asks for the first argument.
    auto need = [&](size_t n) { return w.size() >= n + 1; };
    std::string err;
    auto target = [&](size_t k) -> HWND {
        if (!need(k)) { err = "missing target"; return nullptr; }
        return resolve(w[k], err);
    };
    // A missing or malformed number gives the default without an error. Because arguments go by
    // position, a caption or text after a time-out can be given only when the time-out is there
    // too.
    auto num = [&](size_t k, long long dflt) -> long long {
        long long v;
        if (w.size() > k && parse_number(w[k], v)) return v;
        return dflt;
    };

    if (cmd == "ping") return "ok \"pong\"";
    if (cmd == "acp") return "ok " + json_int(GetACP());   // the ANSI code page of this prefix and locale

    if (cmd == "wait_main") {          // wait_main TIMEOUT [CAPTION-PREFIX...]
        std::string prefix = rest(2);
        HWND h = nullptr;
        if (!poll(num(1, 10000), [&] { return (h = find_main(prefix)) != nullptr; }))
            return "err timeout waiting for the main dialog";
        main_dialog = h;
        return "ok " + json_hwnd(h);
    }
    if (cmd == "wait_box") {           // wait_box TIMEOUT [CAPTION...]
        std::string cap = rest(2);
        HWND h = nullptr;
        if (!poll(num(1, 10000), [&] { return (h = find_box(cap)) != nullptr; }))
            return "err timeout waiting for a popup";
        return "ok " + describe(h);
    }
    if (cmd == "wait_idle") {          // main enabled, no visible popup
        bool ok = poll(num(1, 10000), [&] {
            // A modal box disables its owner, so an enabled main dialog and an empty popup list
            // are both required.
            HWND m = main_dialog && IsWindow(main_dialog) ? main_dialog : find_main("");
            return m && IsWindowEnabled(m) && popups().empty();
        });
        return ok ? "ok true" : "err timeout waiting for the dialog to be idle";
    }
    if (cmd == "wait_gone") {          // wait_gone TARGET TIMEOUT: destroyed or hidden
        HWND h = target(1);
        // A target that does not resolve counts as gone already, so the command succeeds when the
        // window went before the line was read.
        if (!h) return "ok true";
        bool ok = poll(num(2, 10000), [&] { return !IsWindow(h) || !IsWindowVisible(h); });
        return ok ? "ok true" : "err timeout waiting for the window to go";
    }
    if (cmd == "wait_text") {          // wait_text TARGET TIMEOUT TEXT...
        HWND h = target(1);
        if (!h) return "err " + err;
        std::string want = rest(3), got;
        // A window destroyed during the wait is no longer read but does not end the wait; the
        // error then shows the last text read from it.
        bool ok = poll(num(2, 10000), [&] { return IsWindow(h) && (got = window_text(h)) == want; });
        return ok ? "ok " + json_str(got) : "err timeout: text is " + json_str(got);
    }
    if (cmd == "wait_change") {        // wait_change TARGET TIMEOUT: text differs from now
        HWND h = target(1);
        if (!h) return "err " + err;
        // The baseline is the text at this moment. A change that happened before the command was
        // read belongs to it and is not reported.
        std::string first = window_text(h), got = first;
        bool ok = poll(num(2, 10000), [&] { return IsWindow(h) && (got = window_text(h)) != first; });
        return ok ? "ok " + json_str(got) : "err timeout: text stays " + json_str(got);
    }
    if (cmd == "wait_focus") {         // wait_focus ID TIMEOUT
        HWND m = resolve("main", err);
        if (!m) return "err " + err;
        long long id = num(1, -1);
        bool ok = poll(num(2, 10000), [&] { HWND f = focus_of(m); return f && GetDlgCtrlID(f) == id; });
        return ok ? "ok true" : "err timeout waiting for the focus";
    }
    if (cmd == "windows") {            // every top-level window of other processes
        std::string s = "[";
        bool first = true;
        for (HWND h : top_windows()) {
            if (pid_of(h) == self_pid) continue;
            if (!first) s += ",";
            first = false;
            s += "{\"hwnd\":" + json_hwnd(h) + ",\"class\":" + json_str(class_name(h)) +
                 ",\"visible\":" + json_bool(IsWindowVisible(h)) +
                 ",\"owner\":" + json_hwnd(GetWindow(h, GW_OWNER)) +
                 ",\"pid\":" + json_int(pid_of(h)) + ",\"text\":" + json_str(window_text(h)) + "}";
        }
        return "ok " + s + "]";
    }
    if (cmd == "boxes") {              // visible popups with their message text
        std::string s = "[";
        bool first = true;
        for (HWND h : popups()) {
            if (!first) s += ",";
            first = false;
            HWND st = GetDlgItem(h, 0xFFFF);
            s += "{\"hwnd\":" + json_hwnd(h) + ",\"caption\":" + json_str(window_text(h)) +
                 ",\"text\":" + json_str(st ? window_text(st) : "") +
                 ",\"owner\":" + json_hwnd(GetWindow(h, GW_OWNER)) +
                 ",\"owner_is_main\":" + json_bool(main_dialog && GetWindow(h, GW_OWNER) == main_dialog) + "}";
        }
        return "ok " + s + "]";
    }

    if (cmd == "text") {
        HWND h = target(1);
        return h ? "ok " + json_str(window_text(h)) : "err " + err;
    }
    if (cmd == "settext") {            // settext TARGET TEXT...
        HWND h = target(1);
        if (!h) return "err " + err;
        std::wstring t = to_wide(rest(2));
        DWORD_PTR r = 0;
        // r stays 0 when the call times out, so the reply is false both for a refusal and for a
        // window that did not answer. The system copies the WM_SETTEXT string into the other
        // process.
        SendMessageTimeoutW(h, WM_SETTEXT, 0, (LPARAM)t.c_str(), SMTO_ABORTIFHUNG, 5000, &r);
        return "ok " + json_bool(r != 0);
    }
    if (cmd == "state") {
        HWND h = target(1);
        return h ? "ok " + describe(h) : "err " + err;
    }
    if (cmd == "children") {           // children [TARGET]: every child control
        HWND h = need(1) ? target(1) : resolve("main", err);
        if (!h) return "err " + err;
        // The parent has to be set before the enumeration, because collect_child compares against
        // it.
        ChildList l{{}, h};
        EnumChildWindows(h, collect_child, (LPARAM)&l);
        std::string s = "[";
        for (size_t i = 0; i < l.v.size(); i++) s += (i ? "," : "") + describe(l.v[i]);
        return "ok " + s + "]";
    }
    if (cmd == "check") {
        HWND h = target(1);
        return h ? "ok " + json_int(SendMessageW(h, BM_GETCHECK, 0, 0)) : "err " + err;
    }
    if (cmd == "enabled") {
        HWND h = target(1);
        return h ? "ok " + json_bool(IsWindowEnabled(h)) : "err " + err;
    }
    if (cmd == "visible") {
        HWND h = target(1);
        return h ? "ok " + json_bool(IsWindowVisible(h)) : "err " + err;
    }
    if (cmd == "exists") {
        std::string e;
        // The resolve error goes to a local string and is dropped: a bad target and a missing
        // window both answer false.
        return "ok " + json_bool(need(1) && resolve(w[1], e) != nullptr);
    }
    if (cmd == "rect") {               // window rectangle, screen coordinates
        HWND h = target(1);
        if (!h) return "err " + err;
        RECT r{};
        GetWindowRect(h, &r);
        return "ok " + json_rect(r);
    }
    if (cmd == "client") {             // client rectangle, screen coordinates
        HWND h = target(1);
        if (!h) return "err " + err;
        RECT r{};
        GetClientRect(h, &r);
        POINT p{0, 0};
        ClientToScreen(h, &p);
        // The client rectangle starts at 0,0. With its corner at screen point 110,145, a 300 by
        // 200 area becomes [110,145,410,345].
        OffsetRect(&r, p.x, p.y);
        return "ok " + json_rect(r);
    }
    if (cmd == "items") {
        HWND h = target(1);
        return h ? "ok " + combo_items(h) : "err " + err;
    }
    if (cmd == "cursel") {
        HWND h = target(1);
        return h ? "ok " + json_int(SendMessageW(h, CB_GETCURSEL, 0, 0)) : "err " + err;
    }
    if (cmd == "select") {             // select TARGET INDEX: as the operator chooses an item
        HWND h = target(1);
        if (!h) return "err " + err;
        long long i = num(2, -1);
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a real choice causes
        // is sent by hand below. A missing index is -1, which clears the selection.
        SendMessageW(h, CB_SETCURSEL, (WPARAM)i, 0);
        HWND parent = GetParent(h);
        DWORD_PTR r = 0;
        SendMessageTimeoutW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), CBN_SELCHANGE), (LPARAM)h,
                            SMTO_NORMAL, 10000, &r);
        // Read again after the handler has run or its 10 seconds are over, so the reply shows a
        // selection that the program itself changed back.
        return "ok " + json_int(SendMessageW(h, CB_GETCURSEL, 0, 0));
    }
    if (cmd == "click") {              // posted: a handler may open a modal box
        HWND h = target(1);
        if (!h) return "err " + err;
        PostMessageW(h, BM_CLICK, 0, 0);
        return "ok true";
    }
    if (cmd == "command") {            // command TARGET [CODE]: WM_COMMAND from the control, posted
        HWND h = target(1);
        if (!h) return "err " + err;
        // The notification code goes into the high word, next to the control id, and defaults to
        // 0, which is BN_CLICKED for a button.
        PostMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), num(2, 0)), (LPARAM)h);
        return "ok true";
    }
    if (cmd == "type") {               // type TARGET TEXT...: WM_CHAR per UTF-16 unit
        HWND h = target(1);
        if (!h) return "err " + err;
        std::wstring t = to_wide(rest(2));
        // A character outside the basic plane goes as two messages, one per surrogate, and counts
        // as 2 in the reply.
        for (wchar_t c : t) PostMessageW(h, WM_CHAR, c, 1);
        return "ok " + json_int((long long)t.size());
    }
    if (cmd == "key") {                // key TARGET NAME [shift]
        HWND h = target(1);
        if (!h) return "err " + err;
        int vk = need(2) ? vk_of(w[2]) : 0;
        if (!vk) return "err unknown key";
        post_key(h, vk, need(3) && w[3] == "shift");
        return "ok true";
    }
    if (cmd == "focus") {              // focus TARGET: moves the dialog's focus to a control
        HWND h = target(1);
        if (!h) return "err " + err;
        // SetFocus does not work on another process's window, so the dialog is asked to move the
        // focus itself. TRUE says that wParam is the control's handle and not a direction.
        PostMessageW(GetParent(h), WM_NEXTDLGCTL, (WPARAM)h, TRUE);
        return "ok true";
    }
    if (cmd == "getfocus") {           // getfocus [WINDOW]: the focused window of its thread
        HWND m = need(1) ? target(1) : resolve("main", err);
        if (!m) return "err " + err;
        HWND f = focus_of(m);
        if (!f) return "ok null";
        return "ok {\"hwnd\":" + json_hwnd(f) + ",\"id\":" + json_int(GetDlgCtrlID(f)) +
               ",\"class\":" + json_str(class_name(f)) + "}";
    }
    if (cmd == "close") {              // close [WINDOW]: the close box's request
        HWND h = need(1) ? target(1) : resolve("main", err);
        if (!h) return "err " + err;
        // Goes the way of a click on the close box: default handling turns SC_CLOSE into WM_CLOSE,
        // so the program's handlers for either message run.
        PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        return "ok true";
    }
    if (cmd == "post") {               // post TARGET MSG WPARAM LPARAM
        HWND h = target(1);
        if (!h) return "err " + err;
        // The parameters travel as plain numbers; an address passed here would mean nothing in the
        // other process.
        PostMessageW(h, (UINT)num(2, 0), (WPARAM)num(3, 0), (LPARAM)num(4, 0));
        return "ok true";
    }
    if (cmd == "answer") {             // answer ID [TIMEOUT]: click button ID of the innermost popup
        HWND box = nullptr;
        if (!poll(num(2, 10000), [&] { return (box = find_box("")) != nullptr; }))
            return "err no popup to answer";
        HWND b = GetDlgItem(box, (int)num(1, IDOK));
        if (!b) return "err the popup has no button " + (need(1) ? w[1] : std::string("1"));
        // The popup is described before the click is posted, because the click may destroy it and
        // leave nothing to read.
        std::string desc = describe(box);
        PostMessageW(b, BM_CLICK, 0, 0);
        return "ok " + desc;
    }
    if (cmd == "open_file") {          // open_file TIMEOUT PATH...: fills the open-file dialog, presses Open
        HWND dlg = nullptr;
        if (!poll(num(1, 10000), [&] {
                // The file name field marks the right popup, so a message box that is open at the
                // same time is passed over.
                for (HWND h : popups()) if (GetDlgItem(h, 0x47c)) { dlg = h; return true; }
                return false;
            }))
            return "err no open-file dialog";
        HWND name = GetDlgItem(dlg, 0x47c);
        std::wstring t = to_wide(rest(2));
        // The path has to be in the field before the button is clicked. This call waits for the
        // dialog to take it, while the click is only posted, so the order holds.
        SendMessageTimeoutW(name, WM_SETTEXT, 0, (LPARAM)t.c_str(), SMTO_ABORTIFHUNG, 5000, nullptr);
        PostMessageW(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
        return "ok " + json_hwnd(dlg);
    }

    if (cmd == "xid") {                // the X11 window of a top-level window
        HWND h = need(1) ? target(1) : resolve("main", err);
        if (!h) return "err " + err;
        // The value is 0 when the window has no such property.
        HANDLE x = GetPropA(h, "__wine_x11_whole_window");
        return "ok " + json_int((long long)(uintptr_t)x);
    }
    if (cmd == "pixel") {              // pixel X Y: screen pixel as "#rrggbb"
        HDC dc = GetDC(nullptr);
        COLORREF c = GetPixel(dc, (int)num(1, 0), (int)num(2, 0));
        ReleaseDC(nullptr, dc);
        if (c == CLR_INVALID) return "err no pixel there";
        char b[16];
        // A COLORREF keeps red in its lowest byte, so printing it as one hex number would swap red
        // and blue: 0x0000FF is red and prints as "#ff0000".
        snprintf(b, sizeof b, "\"#%02x%02x%02x\"", GetRValue(c), GetGValue(c), GetBValue(c));
        return std::string("ok ") + b;
    }
    if (cmd == "gdi") {                // gdi [WINDOW]: GDI and USER object counts of its process
        HWND h = need(1) ? target(1) : resolve("main", err);
        if (!h) return "err " + err;
        // Querying the process finds its PEB, and the VM read right is needed for
        // ReadProcessMemory in gdi_table.
        HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid_of(h));
        if (!p) return "err cannot open the process";
        DWORD g = GetGuiResources(p, GR_GDIOBJECTS), u = GetGuiResources(p, GR_USEROBJECTS);
        std::string table = gdi_table(p);
        CloseHandle(p);
        return "ok {\"gdi\":" + json_int(g) + ",\"user\":" + json_int(u) + ",\"table\":" + table + "}";
    }
    if (cmd == "pid") {
        HWND h = need(1) ? target(1) : resolve("main", err);
        return h ? "ok " + json_int(pid_of(h)) : "err " + err;
    }
    return "err unknown command " + cmd;
}

int main() {
    // Binary mode keeps replies ending in a bare \n and stops a Ctrl-Z byte from ending the input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    self_pid = GetCurrentProcessId();
    // A command with its line end has to fit in 65535 bytes; fgets would hand over the rest as a
    // further command.
    static char buf[65536];
    while (fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "quit") break;
        // An empty line is answered too, which keeps replies paired with commands. Only quit and
        // the end of input get no reply.
        std::string reply = line.empty() ? "err empty command" : run(line);
        // json_str escapes line breaks, but error messages repeat raw words of the command, and a
        // break inside a reply would split it in two.
        for (char& c : reply) if (c == '\n' || c == '\r') c = ' ';
        reply += "\n";
        fwrite(reply.data(), 1, reply.size(), stdout);
        // Output to a pipe is buffered; without the flush the client would wait for a reply that
        // is still held here.
        fflush(stdout);
    }
    return 0;
}
