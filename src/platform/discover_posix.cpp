// Finding the instrument on Linux: mounted FAT and exFAT file systems of
// removable block devices whose root holds a 512-byte DATA.TXT. Only files
// are read here; nothing is written. Main thread only.
#include "platform/discover.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

int discover_parse_drive(const char* text, char* letter, std::string* root) {
    *letter = 0;
    root->clear();
    if (!text || !*text) return 1;
    *root = text;
    return 0;
}

const char* discover_refusal(const std::string& root) {
    std::string folder = root;
    if (folder.empty() || folder.back() != '/') folder += '/';
    struct stat st;
    // A mistyped folder is told as such, not as a folder without the file.
    if (stat(root.c_str(), &st) != 0) return "no such folder";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (lstat((folder + "DATA.TXT").c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return "no 512-byte DATA.TXT";
    if (!S_ISREG(st.st_mode)) return "DATA.TXT is not a regular file";
    if (st.st_size != 512) return "no 512-byte DATA.TXT";
    if (lstat((folder + "ZATA.TXT").c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "ZATA.TXT is not a regular file";
    return nullptr;
}

bool discover_holds_status_file(const std::string& root) { return discover_refusal(root) == nullptr; }

static std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The mount table escapes blanks, tabs, line feeds and backslashes as \ooo.
static std::string unescape_mount_field(const char* s) {
    std::string out;
    for (; *s; ++s) {
        if (s[0] == '\\' && s[1] >= '0' && s[1] <= '3' && s[2] >= '0' && s[2] <= '7' && s[3] >= '0' &&
            s[3] <= '7') {
            out += static_cast<char>((s[1] - '0') * 64 + (s[2] - '0') * 8 + (s[3] - '0'));
            s += 3;
        } else {
            out += *s;
        }
    }
    return out;
}

static bool read_flag(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    int c = std::fgetc(f);
    std::fclose(f);
    return c == '1';
}

static bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The block device's name ("sdb1" for /dev/sdb1, also through a
// /dev/disk/by-* link) -> its disk's removable flag. A partition is a folder
// inside its disk's folder under the sys block tree.
static bool device_is_removable(const std::string& device, const std::string& sys_block) {
    if (device.rfind("/dev/", 0) != 0) return false;
    std::string name = device.substr(5);
    char* real = realpath(device.c_str(), nullptr);
    if (real) {
        if (std::strncmp(real, "/dev/", 5) == 0) name = real + 5;
        std::free(real);
    }
    if (name.empty() || name.find('/') != std::string::npos) return false;
    if (is_dir(sys_block + "/" + name)) return read_flag(sys_block + "/" + name + "/removable");
    DIR* d = opendir(sys_block.c_str());
    if (!d) return false;
    bool removable = false;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string disk = sys_block + "/" + e->d_name;
        if (is_dir(disk + "/" + name)) {
            removable = read_flag(disk + "/removable");
            break;
        }
    }
    closedir(d);
    return removable;
}

// What a USB mass-storage instrument's drive is formatted with. A FUSE or a
// disk file system may name any device it likes in the table, and a stick
// with a Unix file system can hold links: neither is written to unasked.
static bool instrument_file_system(const std::string& type) {
    return type == "vfat" || type == "msdos" || type == "exfat";
}

std::vector<std::string> discover_candidates() {
    std::vector<std::string> roots;
    std::string sys_block = env_or("DOSILINK_SYS_BLOCK", "/sys/block");
    FILE* f = std::fopen(env_or("DOSILINK_MOUNTS", "/proc/self/mounts").c_str(), "r");
    if (!f) return roots;
    char line[8192];
    while (std::fgets(line, sizeof line, f)) {
        char device[4096], mount_point[4096], type[256];
        if (std::sscanf(line, "%4095s %4095s %255s", device, mount_point, type) != 3) continue;
        std::string dev = unescape_mount_field(device);
        std::string root = unescape_mount_field(mount_point);
        if (!instrument_file_system(unescape_mount_field(type))) continue;
        if (!device_is_removable(dev, sys_block)) continue;
        if (!discover_holds_status_file(root)) continue;
        bool seen = false;
        for (const std::string& r : roots) seen = seen || r == root;
        if (!seen) roots.push_back(root);
    }
    std::fclose(f);
    return roots;
}
