// 64-bit stdio positions on Windows: _fseeki64/_ftelli64. Any thread (one
// stream each).
#include "platform/stream_seek.h"

namespace plat {

int stream_seek(std::FILE* f, uint64_t offset) {
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0 ? 0 : 1;
}

int stream_size(std::FILE* f, uint64_t* size) {
    if (_fseeki64(f, 0, SEEK_END) != 0) return 1;
    long long n = _ftelli64(f);
    if (n < 0 || _fseeki64(f, 0, SEEK_SET) != 0) return 1;
    *size = static_cast<uint64_t>(n);
    return 0;
}

}  // namespace plat
