// Prints the font families Wine offers a program, one UTF-8 name a line,
// sorted, each once: what EnumFontFamiliesExW lists for every character set
// on the screen's DC (vertical "@" names folded into their family). The
// bench's font test compares the list with the bench's own font folders.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

int CALLBACK add_family(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM set) {
    const wchar_t* name = font->lfFaceName;
    if (name[0] == L'@') ++name;
    char utf8[LF_FACESIZE * 4];
    int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 1) reinterpret_cast<std::set<std::string>*>(set)->insert(utf8);
    return 1;
}

}  // namespace

int main() {
    HDC dc = GetDC(nullptr);
    if (!dc) {
        std::fprintf(stderr, "font_families: no screen DC\n");
        return 1;
    }
    LOGFONTW all = {};
    all.lfCharSet = DEFAULT_CHARSET;
    std::set<std::string> families;
    EnumFontFamiliesExW(dc, &all, add_family, reinterpret_cast<LPARAM>(&families), 0);
    ReleaseDC(nullptr, dc);
    for (const std::string& f : families) std::printf("%s\n", f.c_str());
    return families.empty() ? 1 : 0;
}
