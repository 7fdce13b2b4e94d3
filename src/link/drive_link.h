// The drive link: finding the instrument's removable drive and the two
// whole-sector exchanges with it (command block to ZATA.TXT, status block
// from DATA.TXT). No file stays open between exchanges.
//
// Threads: find_device/probe_drive/handshake run on the UI thread before the
// poller exists. send_command (UI thread) and link_poll_exchange (poller)
// take the exchange lock, so a command never falls between the poller's
// command write and its status read.
#pragma once
#include <cstdint>

struct DriveLink {
    char drive_text[3];        // "G:" - no backslash follows the colon
    char status_path[16];      // "G:\DATA.TXT", from the drive's root
    char command_path[16];     // "G:\ZATA.TXT"
    uint8_t* status_buffer;    // 1024 bytes, page-aligned; owned by the poller while a poll runs
};
extern DriveLink drive_link;   // written by find_device only, then read-only

int find_device();             // 0: drive found and fixed for the run; 1: none
int probe_drive(char letter);  // 0: this letter holds the instrument
int handshake();               // 0: the candidate answered like the instrument
int send_command(const char* text);  // 0: delivered; 1: command file cannot be opened

// One poll cycle's exchange under the exchange lock: writes the status
// command, then reads the 512-byte status block into drive_link.status_buffer.
// 0 on success; 1 when either file cannot be opened or DATA.TXT is not 512 bytes.
int link_poll_exchange();

// Frees the status buffer (only after the poller has ended). Safe to repeat.
void link_release_status_buffer();
