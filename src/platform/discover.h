// Where watch looks for the instrument: the places named on its command
// line or found on the machine, and the test that a folder may be the
// instrument's root before anything is written there. Main thread only.
#pragma once
#include <string>
#include <vector>

// A --drive text as the drive link takes it: *letter set (Windows: "G",
// "G:", "G:\") or *root set (a folder). 0 ok; 1 empty.
int discover_parse_drive(const char* text, char* letter, std::string* root);

// Roots to try, in order. Linux: the mount points of removable block
// devices with a file system the instrument's drive can have (vfat, msdos,
// exfat) whose root may be the instrument's (discover_refusal), read from
// the mount table ($DOSILINK_MOUNTS, else /proc/self/mounts) and the
// removable flags ($DOSILINK_SYS_BLOCK, else /sys/block); any other folder
// only when --drive names it. Windows: one empty root, which leaves the
// drive link's own D-to-Z scan of removable drives to it.
std::vector<std::string> discover_candidates();

// Why root cannot be the instrument's, or nullptr when it may be: it must
// hold a regular DATA.TXT of exactly 512 bytes, and (Linux) neither it nor a
// ZATA.TXT, if there is one, may be a link or anything but a regular file (a
// link would carry the command block into whatever file it points to). The
// only kind of folder the link may write its command file into.
const char* discover_refusal(const std::string& root);
// discover_refusal(root) == nullptr.
bool discover_holds_status_file(const std::string& root);
