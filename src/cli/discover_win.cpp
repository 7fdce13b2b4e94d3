// Finding the instrument on Windows: the drive link's own D-to-Z scan of
// removable drives does it; a folder named on the command line is checked
// here before the link may write into it. Main thread only.
#include "cli/discover.h"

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

// The attributes are the name's own: a link is seen as one (its reparse
// point), not as the file it points to.
const char* discover_refusal(const std::string& root) {
    std::string folder = root;
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA((folder + "DATA.TXT").c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return "no 512-byte DATA.TXT";
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "DATA.TXT is not a regular file";
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow != 512) return "no 512-byte DATA.TXT";
    if (GetFileAttributesExA((folder + "ZATA.TXT").c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return "ZATA.TXT is not a regular file";
    return nullptr;
}

bool discover_holds_status_file(const std::string& root) { return discover_refusal(root) == nullptr; }

std::vector<std::string> discover_candidates() {
    return {std::string()};
}
