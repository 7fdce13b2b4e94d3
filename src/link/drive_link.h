// The drive link: finding the instrument's removable drive and the two
// whole-sector exchanges with it (command block to ZATA.TXT, status block
// from DATA.TXT). No file stays open between exchanges.
//
// Threads: find_device/probe_drive/handshake run on the session's thread
// before the poller exists. send_command (that thread) and
// link_poll_exchange (poller)
// take the exchange lock, so a command never falls between the poller's
// command write and its status read.
#pragma once
#include <cstdint>

// Room for a mount point of any length the system allows (dosilink-cli on
// Linux names the instrument's folder), plus the file name.
constexpr int DRIVE_LINK_ROOT_MAX = 4096;
constexpr int DRIVE_LINK_PATH_MAX = DRIVE_LINK_ROOT_MAX + 16;

struct DriveLink {
    char drive_text[3];        // "G:" - no backslash follows the colon; "" for a named folder
    char status_path[DRIVE_LINK_PATH_MAX];   // "G:\DATA.TXT", from the drive's root
    char command_path[DRIVE_LINK_PATH_MAX];  // "G:\ZATA.TXT"
    uint8_t* status_buffer;    // 1024 bytes, page-aligned; owned by the poller while a poll runs
};
extern DriveLink drive_link;   // written by find_device only, then read-only

int find_device();             // 0: drive found and fixed for the run; 1: none
// Names the one place find_device tries instead of its D-to-Z scan, for a
// program that is told where the instrument is (dosilink-cli): a drive
// letter (probed as the scan probes it) or, with letter 0, a folder that is
// the instrument's root (the handshake alone). Letter 0 and a null or empty
// root bring the scan back. 0: named; 1: the root is too long (nothing changed).
// Main thread, while no connection runs.
int link_name_drive(char letter, const char* root);
int probe_drive(char letter);  // 0: this letter holds the instrument
int handshake();               // 0: the candidate answered like the instrument
int send_command(const char* text);  // 0: delivered; 1: command file cannot be opened

// One poll cycle's exchange under the exchange lock: writes the status
// command, then reads the 512-byte status block into drive_link.status_buffer.
// 0 on success; 1 when either file cannot be opened or DATA.TXT is not 512 bytes.
int link_poll_exchange();

// Frees the status buffer (only after the poller has ended). Safe to repeat.
void link_release_status_buffer();
