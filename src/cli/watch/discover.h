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
// devices whose root holds a 512-byte DATA.TXT, read from the mount table
// ($DOSILINK_MOUNTS, else /proc/self/mounts) and the removable flags
// ($DOSILINK_SYS_BLOCK, else /sys/block). Windows: one empty root, which
// leaves the drive link's own D-to-Z scan of removable drives to it.
std::vector<std::string> discover_candidates();

// True when root holds a regular DATA.TXT of exactly 512 bytes, the only
// kind of folder the link may write its command file into.
bool discover_holds_status_file(const std::string& root);
