// The streaming diary check: the footer test on the tail, then one pass in
// blocks for the first "</table>", the record openers and the last "<p>".
// Every rule looks at a match starting at a "<", so the pass jumps from one
// "<" to the next with memchr and keeps only the few bytes a match can still
// need (the longest opener less one) from one block to the next.
// Pure; any thread, one scan per result.
#include "diary/diary_scan.h"

#include <climits>
#include <cstring>
#include <new>

#include "diary/diary_format.h"

static constexpr std::string_view TABLE_END = "</table>";
static constexpr std::string_view OPENER_NORMAL = "<tr align = center>";
static constexpr std::string_view OPENER_RED = "<tr style=\"color: #FF0000\">";
static constexpr std::string_view PARAGRAPH = "<p>";
// A match starting this far before the end of the bytes read so far may still
// be completed by the next block.
static constexpr size_t KEEP = OPENER_RED.size() - 1;

static void set_empty(DiaryScanResult* out, uint64_t size, DiaryScanVerdict verdict) {
    out->verdict = verdict;
    out->size = size;
    out->record_count = 0;
    out->table_end = size;
    out->has_description = false;
    out->description_cut = false;
    out->last_description.clear();
}

// Adds description bytes, keeping at most DIARY_SCAN_DESCRIPTION_MAX.
static void add_description(DiaryScanResult* out, const char* p, size_t n) {
    size_t room = DIARY_SCAN_DESCRIPTION_MAX - out->last_description.size();
    if (n > room) {
        out->description_cut = true;
        n = room;
    }
    out->last_description.append(p, n);
}

static int scan_body(DiaryReadAt read, void* ctx, uint64_t size, size_t block,
                     DiaryScanResult* out) {
    set_empty(out, size, DIARY_SCAN_NOT_A_DIARY);
    if (size == 0) {
        out->verdict = DIARY_SCAN_EMPTY;
        return 0;
    }
    if (size < DIARY_FOOTER_SIZE) return 0;
    // The tail first: a file that does not end in the footer is refused
    // without reading the rest, however large it is.
    char tail[DIARY_FOOTER_SIZE];
    if (read(ctx, size - DIARY_FOOTER_SIZE, tail, sizeof tail) != 0) {
        out->verdict = DIARY_SCAN_READ_ERROR;
        return 1;
    }
    if (std::string_view(tail, sizeof tail) != diary_footer()) return 0;

    const uint64_t footer_at = size - DIARY_FOOTER_SIZE;
    std::string buf;               // the file's bytes from buf_start on
    buf.reserve(block + KEEP);
    uint64_t buf_start = 0;
    uint64_t read_to = 0;          // bytes read so far
    uint64_t next = 0;             // the first position not yet looked at
    bool capturing = false;        // inside the text after the last "<p>"
    uint64_t capture_from = 0;     // the first description byte not yet kept
    while (next < size) {
        size_t n = static_cast<size_t>(size - read_to < block ? size - read_to : block);
        size_t at = buf.size();
        buf.resize(at + n);
        if (n > 0 && read(ctx, read_to, buf.data() + at, n) != 0) {
            out->verdict = DIARY_SCAN_READ_ERROR;
            return 1;
        }
        read_to += n;
        // Look at starts a whole match fits behind; at the end, at every start.
        uint64_t limit = read_to == size ? size : (read_to > KEEP ? read_to - KEEP : 0);
        if (limit < next) limit = next;
        const char* base = buf.data();
        const char* p = base + (next - buf_start);
        const char* stop = base + (limit - buf_start);
        const char* end = base + buf.size();
        while (p < stop) {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(stop - p)));
            if (lt == nullptr) break;
            uint64_t pos = buf_start + static_cast<uint64_t>(lt - base);
            if (capturing) {
                // The description ends at the first "<" after its "<p>".
                if (pos > capture_from)
                    add_description(out, base + (capture_from - buf_start),
                                    static_cast<size_t>(pos - capture_from));
                capturing = false;
            }
            std::string_view rest(lt, static_cast<size_t>(end - lt));
            if (rest.starts_with(TABLE_END)) {
                // The first table end must be the footer's; anything before
                // it makes the file no diary. The footer closes the file, so
                // nothing of interest follows it.
                if (pos != footer_at) return 0;
                out->table_end = pos;
                out->verdict = DIARY_SCAN_DIARY;
                return 0;
            }
            if (rest.starts_with(OPENER_NORMAL) || rest.starts_with(OPENER_RED)) {
                if (out->record_count < INT_MAX) ++out->record_count;
            } else if (rest.starts_with(PARAGRAPH)) {
                out->has_description = true;
                out->description_cut = false;
                out->last_description.clear();
                capturing = true;
                capture_from = pos + PARAGRAPH.size();
            }
            p = lt + 1;
        }
        if (capturing && capture_from < limit) {
            add_description(out, base + (capture_from - buf_start),
                            static_cast<size_t>(limit - capture_from));
            capture_from = limit;
        }
        next = limit;
        // Keep only what a match starting at next can still need.
        buf.erase(0, static_cast<size_t>(next - buf_start));
        buf_start = next;
    }
    // Not reached for a file whose tail is the footer: its "</table>" ends
    // the pass above.
    return 0;
}

int diary_scan_blocks(DiaryReadAt read, void* ctx, uint64_t size, size_t block,
                      DiaryScanResult* out) {
    if (block == 0) block = 1;
    try {
        return scan_body(read, ctx, size, block, out);
    } catch (const std::bad_alloc&) {
        // Only the block and a bounded description are held; if even those
        // cannot be had, the file cannot be read now.
        out->verdict = DIARY_SCAN_READ_ERROR;
        return 1;
    }
}

int diary_scan(DiaryReadAt read, void* ctx, uint64_t size, DiaryScanResult* out) {
    return diary_scan_blocks(read, ctx, size, DIARY_SCAN_BLOCK, out);
}

bool diary_scan_description_matches(const DiaryScanResult& scan, std::string_view escaped) {
    return scan.has_description && !scan.description_cut && scan.last_description == escaped;
}
