// diary_read_stream: an open diary file through the streaming reader, in
// blocks of 1 MiB, so memory stays bounded whatever the file's size.
// Any thread (one reader each).
#include <cstdio>
#include <vector>

#include "diary/diary_reader.h"

int diary_read_stream(std::FILE* f, uint64_t total, DiaryReader* r, DiaryProgressFn progress,
                      void* progress_ctx) {
    std::vector<char> block(1 << 20);
    uint64_t done = 0;
    while (true) {
        size_t n = std::fread(block.data(), 1, block.size(), f);
        if (n > 0) {
            done += n;
            if (diary_reader_feed(r, block.data(), n) != 0) break;
            if (progress) progress(progress_ctx, done, total);
        }
        if (n < block.size()) {
            if (std::ferror(f)) return 1;
            break;
        }
    }
    diary_reader_finish(r);
    return 0;
}
