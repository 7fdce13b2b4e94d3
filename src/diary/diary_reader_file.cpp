// diary_read_file: a whole diary file through the streaming reader, in
// blocks of 1 MiB, so memory stays bounded whatever the file's size.
// Any thread (one reader each).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diary/diary_reader.h"
#include "platform/stream_seek.h"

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

int diary_read_file(const char* path, DiaryReader* r, const DiaryReaderHooks& hooks,
                    DiaryProgressFn progress, void* progress_ctx, std::string* error) {
    diary_reader_init(r, hooks);
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        if (error) *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return 1;
    }
    uint64_t total = 0;
    if (plat::stream_size(f, &total) != 0) total = 0;
    int rc = diary_read_stream(f, total, r, progress, progress_ctx);
    if (rc != 0 && error) *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    std::fclose(f);
    return rc;
}
