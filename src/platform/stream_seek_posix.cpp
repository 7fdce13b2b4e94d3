// 64-bit stdio positions natively: fseeko/ftello. Any thread (one stream each).
#include "platform/stream_seek.h"

#include <sys/types.h>

namespace plat {

int stream_seek(std::FILE* f, uint64_t offset) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : 1;
}

int stream_size(std::FILE* f, uint64_t* size) {
    if (fseeko(f, 0, SEEK_END) != 0) return 1;
    off_t n = ftello(f);
    if (n < 0 || fseeko(f, 0, SEEK_SET) != 0) return 1;
    *size = static_cast<uint64_t>(n);
    return 0;
}

}  // namespace plat
