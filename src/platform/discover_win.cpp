// Finding the instrument on Windows: the drive link's own D-to-Z scan of
// removable drives does it; a folder named on the command line is checked
// here before the link may write into it. Main thread only.
#include "platform/discover.h"

#include <windows.h>

int discover_parse_drive(const char* text, char* letter, std::string* root) {
    *letter = 0;
    root->clear();
    if (!text || !*text) return 1;
    char c = text[0];
    bool is_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    size_t n = std::char_traits<char>::length(text);
    if (is_letter && (n == 1 || (text[1] == ':' && (n == 2 || (n == 3 && (text[2] == '\\' || text[2] == '/')))))) {
        *letter = static_cast<char>(c & ~0x20);
        return 0;
    }
    *root = text;
    return 0;
}

// Links are no concern of a FAT drive, and a named folder's are left to
// Windows (a reparse point is also what a cloud placeholder or a
// deduplicated file is): only the status file's size is looked at here.
const char* discover_refusal(const std::string& root) {
    // A mistyped folder is told as such, not as a folder without the file.
    DWORD folder = GetFileAttributesA(root.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES) return "no such folder";
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY)) return "not a folder";
    std::string path = root;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += "DATA.TXT";
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeHigh != 0 || data.nFileSizeLow != 512)
        return "no 512-byte DATA.TXT";
    return nullptr;
}

bool discover_holds_status_file(const std::string& root) { return discover_refusal(root) == nullptr; }

std::vector<std::string> discover_candidates() {
    return {std::string()};
}
