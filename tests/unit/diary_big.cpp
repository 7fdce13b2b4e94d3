// The large diary: one Gamma row from the writer split at its number cell,
// so millions of rows cost a copy and a number each; written in 8 MiB chunks.
#include "diary_big.h"

#include <charconv>
#include <cstdio>

#include "diary/diary_format.h"

// Builds a large diary by formatting one normal and one red row, cutting each at its number cell
// and pasting a new number between the halves for every record. Rows gather in a chunk that is
// written out whenever it is full; the footer goes with the last one. diary_big_row joins a single
// row the same way.
static RecordValues big_values(bool red) {
    RecordValues v{};
    v.mode = 1;
    v.language = 1;
    v.dose_rate = 0.25;
    v.stat_error = 12;
    v.over_threshold = red;
    v.time = {2026, 12, 22, 4, 5, 6};
    return v;
}

// The writer's row for number 1, split around the "1".
struct RowShape {
    std::string before, after;
};
static RowShape shape(bool red) {
    std::string row = format_record_row(1, big_values(red));
    size_t at = row.find("<td>1</td>");
    // The cell's opening tag is 4 characters: the first half keeps it, the second starts at +5,
    // past the digit 1.
    return {row.substr(0, at + 4), row.substr(at + 5)};
}

static void append_row(std::string& out, const RowShape& s, int number) {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, number);
    out += s.before;
    out.append(digits, r.ptr);
    out += s.after;
}

std::string diary_big_row(int number, bool red) {
    std::string out;
    append_row(out, shape(red), number);
    return out;
}

int diary_big_write(const std::string& path, uint64_t min_bytes, const char* title, int* rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    const RowShape normal = shape(false), red = shape(true);
    std::string chunk = format_header_block(1) + format_column_row(1) + format_description_row(title);
    uint64_t written = 0;
    int n = 0;
    bool ok = true;
    const size_t chunk_size = 8u << 20;
    chunk.reserve(chunk_size + 256);
    // Counts written and pending bytes but not the footer; a min_bytes no larger than the head
    // gives 0 rows.
    while (ok && written + chunk.size() < min_bytes) {
        ++n;
        append_row(chunk, n % 7 == 0 ? red : normal, n);
        if (chunk.size() >= chunk_size) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
            written += chunk.size();
            chunk.clear();
        }
    }
    chunk += diary_footer();
    ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    // fclose stands first so the file is closed even after a failed write; an error in its final
    // flush also counts.
    ok = std::fclose(f) == 0 && ok;
    *rows = n;
    return ok ? 0 : 1;
}
