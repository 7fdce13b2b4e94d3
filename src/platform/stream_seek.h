// 64-bit positions in a C stdio stream, so diaries past 2 GiB read right on
// both platforms (the plain fseek/ftell take a long, 32 bits on Windows).
// The Windows build links stream_seek_win.cpp, native builds
// stream_seek_posix.cpp. A stream is used by one thread at a time.
#pragma once
#include <cstdint>
#include <cstdio>

namespace plat {

// Each returns 0 on success, 1 on failure.
int stream_seek(std::FILE* f, uint64_t offset);
// The stream's size; its position is left at the start.
int stream_size(std::FILE* f, uint64_t* size);

}  // namespace plat
