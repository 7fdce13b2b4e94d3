// 64-bit positions in a C stdio stream, so diaries past 2 GiB read right on
// both platforms (the plain fseek/ftell take a long, 32 bits on Windows).
// The Windows build links stream_seek_win.cpp, native builds
// stream_seek_posix.cpp. A stream is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plat {

// Each returns 0 on success, 1 on failure.
int stream_seek(std::FILE* f, uint64_t offset);
// The stream's size; its position is left at the start.
int stream_size(std::FILE* f, uint64_t* size);
// Reads len bytes at offset of the stream ctx (a FILE*), moving its
// position: 0 when all were read, 1 otherwise.
inline int stream_read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    std::FILE* f = static_cast<std::FILE*>(ctx);
    if (stream_seek(f, offset) != 0) return 1;
    return std::fread(buf, 1, len, f) == len ? 0 : 1;
}

}  // namespace plat
