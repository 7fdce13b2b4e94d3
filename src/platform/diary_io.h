// Thin file calls for the local diary, and for the CSV that watch appends to
// the same careful way: one file opened for reading and writing (others may
// read it meanwhile, not write), positioned reads and writes, truncation.
// The Windows build links diary_io_win.cpp, native builds
// diary_io_posix.cpp. A handle is used by one thread at a time (the diary
// serialises its callers with diary_lock); the last error is the calling
// thread's own.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

constexpr intptr_t NO_DIARY_FILE = -1;

// Opens path for reading and writing, creating it empty when missing (its
// mode then follows the umask). Only a regular file is opened: a FIFO or a
// device is refused without waiting on it. NO_DIARY_FILE on failure.
intptr_t diary_io_open(const char* path);
// The same for a file that must exist already (never creates one).
intptr_t diary_io_open_existing(const char* path);
// Keeps other programs from opening the diary as one for as long as this
// handle is open: an exclusive advisory lock natively, the open's share mode
// on Windows (so nothing more to do there). 0 held; 1 another program holds
// it (diary_io_last_error is then EWOULDBLOCK).
int diary_io_lock(intptr_t file);
// True when another program holds the diary at path open as one (the lock
// of diary_io_lock cannot be had now). Nothing is created or kept; a missing
// file is in nobody's use.
bool diary_io_in_use(const char* path);
void diary_io_close(intptr_t file);
// Each returns 0 on success, 1 on failure.
int diary_io_size(intptr_t file, uint64_t* size);
// Reads len bytes at offset; fails unless every byte was read. The position
// for diary_io_write is not kept: seek before writing.
int diary_io_read_at(intptr_t file, uint64_t offset, void* buf, size_t len);
int diary_io_seek(intptr_t file, uint64_t position);
// Writes len bytes at the current position; fails on a short write.
int diary_io_write(intptr_t file, const void* data, size_t len);
// Sets the file's length (cuts or extends); the position is left at length.
int diary_io_truncate(intptr_t file, uint64_t length);
// Why the calling thread's last failed call above failed, as an errno value
// on both platforms (ENOSPC: the disk is full); 0 before any failure.
int diary_io_last_error();

}  // namespace plat
