// Fuzz target for the streaming diary reader: any input, read whole and in
// chunks whose sizes come from the input itself. Both readings must give the
// same pieces, records and findings; the pieces put together must be the
// input less the rows too long to keep; every record, whichever lane read
// it, must be what the general path reads from its row; nothing may read
// outside the input.
#include <cstdint>
#include <cstring>
#include <string>

#include "diary/diary_csv.h"
#include "diary/diary_reader.h"
#include "diary/diary_record_row.h"

namespace {

struct Trace {
    std::string text;      // pieces, records and findings in order
    std::string joined;    // the pieces' bytes
    std::string row;       // the last record row's bytes
    const DiaryReader* reader;
};

bool same(const DiaryRecord& a, const DiaryRecord& b) {
    return a.cell_count == b.cell_count && a.over_threshold == b.over_threshold && a.number == b.number &&
           a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.mode == b.mode && a.language == b.language && a.value == b.value &&
           a.unit == b.unit && a.dose_minutes == b.dose_minutes && a.stat_error == b.stat_error &&
           a.have_normalized == b.have_normalized && a.normalized_value == b.normalized_value &&
           a.normalized_unit == b.normalized_unit;
}

void on_record(void* ctx, const DiaryRecord& r) {
    Trace* t = static_cast<Trace*>(ctx);
    t->text += "R" + std::to_string(r.offset) + ":" + cli_csv_line(r);
    // The piece comes just before its record.
    std::string_view body = t->row;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    DiaryRecord general{};
    if (diary_record_of_row(body, t->reader->language, &general) != nullptr || !same(general, r)) __builtin_trap();
}
void on_malformed(void* ctx, uint64_t offset, const char* why) {
    static_cast<Trace*>(ctx)->text += "M" + std::to_string(offset) + why + "\n";
}
void on_piece(void* ctx, DiaryPiece kind, uint64_t, std::string_view bytes) {
    Trace* t = static_cast<Trace*>(ctx);
    t->joined += bytes;
    if (kind == DIARY_PIECE_RECORD) t->row.assign(bytes);
    if (kind == DIARY_PIECE_OVERLONG_ROW) t->text += "O\n";
}

void read(const uint8_t* data, size_t size, size_t chunk_seed, Trace* t, DiaryReader* r) {
    t->reader = r;
    diary_reader_init(r, DiaryReaderHooks{t, on_record, nullptr, on_malformed, on_piece});
    size_t at = 0;
    unsigned step = static_cast<unsigned>(chunk_seed);
    while (at < size) {
        size_t n = chunk_seed == 0 ? size - at : 1 + (step % 97);
        step = step * 1103515245u + 12345u;
        if (n > size - at) n = size - at;
        // Each chunk in its own allocation, so a read past it is caught.
        char* chunk = new char[n];
        std::memcpy(chunk, data + at, n);
        diary_reader_feed(r, chunk, n);
        delete[] chunk;
        at += n;
    }
    diary_reader_finish(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Trace whole, chunked;
    DiaryReader a, b;
    read(data, size, 0, &whole, &a);
    read(data, size, size > 0 ? data[0] + 1 : 1, &chunked, &b);
    if (whole.text != chunked.text || whole.joined != chunked.joined) __builtin_trap();
    if (a.record_count != b.record_count || a.footer_offset != b.footer_offset || a.footer_whole != b.footer_whole ||
        a.after_footer_offset != b.after_footer_offset || a.gave_up != b.gave_up)
        __builtin_trap();
    if (whole.joined.size() > size || (!a.gave_up && whole.text.find("O\n") == std::string::npos &&
                                       whole.joined != std::string(reinterpret_cast<const char*>(data), size)))
        __builtin_trap();
    return 0;
}
