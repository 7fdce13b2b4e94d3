// The streaming diary check: the footer test on the tail, then one pass in
// blocks for the first "</table>", the record openers and the last "<p>".
// Each is found by memchr for one of its bytes that is rare in rows, and only
// the few bytes a match can still need (the longest opener less one) are kept
// from one block to the next.
// Pure; any thread, one scan per result.
#include "diary/diary_scan.h"

#include <climits>
#include <cstring>
#include <new>

#include "diary/diary_vocabulary.h"

// A match starting this far before the end of the bytes read so far may still
// be completed by the next block.
static constexpr size_t KEEP = DIARY_OPENER_RED.size() - 1;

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

// The first start in [from, stop) of pattern in text, found by looking for
// its byte at index mark (a byte rare in a diary's rows) with memchr.
static size_t find_marked(std::string_view text, size_t from, size_t stop, std::string_view pattern,
                          size_t mark) {
    const char* base = text.data();
    const char key = pattern[mark];
    size_t at = from + mark;
    const size_t end = stop + mark < text.size() ? stop + mark : text.size();
    while (at < end) {
        const void* hit = std::memchr(base + at, key, end - at);
        if (hit == nullptr) break;
        size_t i = static_cast<size_t>(static_cast<const char*>(hit) - base);
        if (text.substr(i - mark).starts_with(pattern)) return i - mark;
        at = i + 1;
    }
    return std::string_view::npos;
}

// Both openers begin "<tr ", and blanks are rare in rows: the count looks for
// the blank with memchr and then at the bytes around it, for starts in
// [from, stop).
static void count_openers(std::string_view text, size_t from, size_t stop, int* count) {
    const char* base = text.data();
    size_t at = from + 3;
    const size_t end = stop + 3 < text.size() ? stop + 3 : text.size();
    while (at < end) {
        const void* hit = std::memchr(base + at, ' ', end - at);
        if (hit == nullptr) break;
        size_t i = static_cast<size_t>(static_cast<const char*>(hit) - base);
        if (base[i - 3] == '<' && base[i - 2] == 't' && base[i - 1] == 'r') {
            std::string_view rest = text.substr(i - 3);
            if ((rest.starts_with(DIARY_OPENER_NORMAL) || rest.starts_with(DIARY_OPENER_RED)) && *count < INT_MAX) ++*count;
        }
        at = i + 1;
    }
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
    if (std::string_view(tail, sizeof tail) != DIARY_FOOTER) return 0;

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
        const size_t from = static_cast<size_t>(next - buf_start);   // first start to look at
        const size_t stop = static_cast<size_t>(limit - buf_start);  // first start not to
        const std::string_view all(base, buf.size());
        // The first table end decides: anywhere but the footer, no diary.
        size_t table_end = find_marked(all, from, stop, DIARY_TABLE_END, 4);
        if (table_end != std::string_view::npos) {
            if (buf_start + table_end != footer_at) return 0;
            out->table_end = footer_at;
            out->verdict = DIARY_SCAN_DIARY;
        }
        count_openers(all, from, stop, &out->record_count);
        // Only the last "<p>" counts; the footer holds none.
        size_t paragraph = std::string_view::npos;
        for (size_t look = from;;) {
            size_t hit = find_marked(all, look, stop, DIARY_PARAGRAPH, 1);
            if (hit == std::string_view::npos) break;
            paragraph = hit;
            look = hit + 1;
        }
        if (paragraph != std::string_view::npos) {
            out->has_description = true;
            out->description_cut = false;
            out->last_description.clear();
            capturing = true;
            capture_from = buf_start + paragraph + DIARY_PARAGRAPH.size();
        }
        if (capturing && capture_from < limit) {
            // The description ends at the first "<" after its "<p>".
            size_t first = static_cast<size_t>(capture_from - buf_start);
            const void* lt = std::memchr(base + first, '<', stop - first);
            size_t to = lt ? static_cast<size_t>(static_cast<const char*>(lt) - base) : stop;
            add_description(out, base + first, to - first);
            capture_from = buf_start + to;
            if (lt) capturing = false;
        }
        if (out->verdict == DIARY_SCAN_DIARY) return 0;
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
