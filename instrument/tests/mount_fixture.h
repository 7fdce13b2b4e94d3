// Test helper: one dosilink-instrument process mounted on a fresh folder,
// with its control socket and log, and the file calls a program makes on
// the drive (plain or O_DIRECT with aligned buffers).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct MountedInstrument {
    std::string dir, mnt, sock, log;
    pid_t pid = -1;

    // Starts the instrument with these extra options; 0 once mounted and the
    // socket answers.
    int start(const std::vector<std::string>& options);
    // "quit", then waits; returns the exit status (or -1).
    int stop();
    // One control line; the reply without its LF ("" when the socket fails).
    std::string control(const std::string& line);

    // A command block at offset 0 of ZATA.TXT; 0 when the open succeeded.
    int command(const std::string& text, bool direct);
    // Writes raw bytes at an offset of ZATA.TXT; 0 when the open succeeded.
    int write_zata(const void* bytes, size_t n, off_t offset, bool direct, int extra_flags = 0);
    // Reads DATA.TXT: 0 and up to `cap` bytes into `out`, n = bytes read.
    int read_data(std::string& out, bool direct, size_t cap = 512);
    // Writes "2", reads the fresh block.
    std::string fresh_block(bool direct);
    std::vector<std::string> log_lines() const;
    std::string path(const char* name) const { return mnt + "/" + name; }
};

bool mounted(const std::string& mnt);  // listed in /proc/mounts
