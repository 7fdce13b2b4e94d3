// Fuzz target for the chosen-file check: any bytes as a file, scanned at a
// few block sizes from one byte up. The scan must agree with the whole-text
// rules (diary_text_is_diary, count_record_rows, the first table end, the
// last description), read only inside the file, and on a read that fails
// either report the error or give the verdict it would have given anyway.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"

struct File {
    std::string_view text;
    uint64_t fail_at;  // a read touching this offset fails
};

static int read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    const File* f = static_cast<const File*>(ctx);
    if (offset > f->text.size() || len > f->text.size() - offset) __builtin_trap();  // outside the file
    if (f->fail_at >= offset && f->fail_at - offset < len) return 1;
    std::memcpy(buf, f->text.data() + offset, len);
    return 0;
}

static void check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool is_diary = diary_text_is_diary(text);
    static const size_t blocks[] = {1, 7, 27, 28, 4096, DIARY_SCAN_BLOCK};
    for (size_t block : blocks) {
        File f{text, UINT64_MAX};
        DiaryScanResult r;
        check(diary_scan_blocks(read_at, &f, size, block, &r) == 0);
        check(r.size == size);
        if (size == 0) {
            check(r.verdict == DIARY_SCAN_EMPTY);
            continue;
        }
        check(r.verdict == (is_diary ? DIARY_SCAN_DIARY : DIARY_SCAN_NOT_A_DIARY));
        if (is_diary) {
            check(r.record_count == count_record_rows(text));
            check(r.table_end == text.find("</table>"));
            size_t p = text.rfind("<p>");
            check(r.has_description == (p != std::string_view::npos));
            if (p != std::string_view::npos) {
                size_t to = text.find('<', p + 3);
                if (to == std::string_view::npos) to = size;
                std::string_view last = text.substr(p + 3, to - p - 3);
                check(r.description_cut == (last.size() > DIARY_SCAN_DESCRIPTION_MAX));
                check(diary_scan_description_matches(r, last) == !r.description_cut);
            }
        }
        // The same file with one byte that cannot be read.
        for (uint64_t fail_at : {uint64_t(0), uint64_t(size / 2), uint64_t(size - 1)}) {
            File bad{text, fail_at};
            DiaryScanResult e;
            int rc = diary_scan_blocks(read_at, &bad, size, block, &e);
            if (rc != 0)
                check(e.verdict == DIARY_SCAN_READ_ERROR);
            else
                check(e.verdict == r.verdict);
        }
    }
    return 0;
}
