// The local diary read back: a streaming reader of the format the row writer
// (diary_format) produces. Bytes go in in any chunking; the reader cuts them
// into pieces (head, column row, description rows, record rows, footer, text
// after it) and calls the hooks once per piece, in file order. Memory stays
// bounded whatever the input: a row longer than DIARY_READER_MAX_ROW is
// reported and skipped, not kept.
// Pure (no file calls except diary_read_stream); one reader per thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "diary/diary_cell_text.h"

constexpr uint64_t DIARY_NO_OFFSET = UINT64_MAX;
constexpr size_t DIARY_READER_MAX_ROW = 64 * 1024;
// A file whose first row or footer does not come within this many bytes is
// no diary: the reader gives up on it instead of scanning on.
constexpr size_t DIARY_READER_MAX_HEAD = 64 * 1024;

// What one piece of the file is.
enum DiaryPiece {
    DIARY_PIECE_HEAD,           // everything before the first row (or the footer)
    DIARY_PIECE_COLUMN_ROW,     // "<tr><td>NN</td>..." up to its line feed
    DIARY_PIECE_DESCRIPTION,    // "<tr><td colspan = "7"><p>...</p></td></tr>\n"
    DIARY_PIECE_RECORD,         // a record row as the writer makes it
    DIARY_PIECE_MALFORMED_ROW,  // a whole "<tr...</tr>" the writer does not make
    DIARY_PIECE_CUT_ROW,        // a "<tr" whose "</tr>" never comes (another row, the footer or the end first)
    DIARY_PIECE_OVERLONG_ROW,   // a row longer than DIARY_READER_MAX_ROW; its bytes are not passed
    DIARY_PIECE_TEXT,           // text between rows that is no row (blanks and line feeds included)
    DIARY_PIECE_FOOTER,         // from the first "</table>": the footer's 22 bytes, or fewer when cut or different
    DIARY_PIECE_AFTER_FOOTER,   // everything after the footer
};

// Modes as the diary names them (MeasurementMode).
enum { DIARY_MODE_NONE = -1, DIARY_MODE_SCAN = 0, DIARY_MODE_GAMMA, DIARY_MODE_DOSE,
       DIARY_MODE_ALPHA, DIARY_MODE_BETA };

// One record row, everything as read. The texts are views: number, value,
// dose_minutes and stat_error into the bytes being read (ASCII: they are
// checked numbers), unit into a static table, instrument into the reader.
// They are valid during the on_record call only; diary_record_keep copies a
// record that must outlive it.
struct DiaryRecord {
    uint64_t offset;                // byte offset of the row's "<tr" in the file
    int cell_count;                 // 7, 5 (Scan without value and unit) or 4 (no mode)
    bool over_threshold;            // red row
    std::string_view number;        // as written
    int year, month, day, hour, minute, second;  // local time as written
    int mode;                       // DIARY_MODE_*; DIARY_MODE_NONE for a four-cell row
    int language;                   // 0 Russian, 1 English: of the row's own texts; of the
                                    // diary's head for a four-cell row (-1 when neither tells)
    std::string_view value;         // value cell, blanks trimmed; Dose: the dose before "("
    std::string_view unit;          // unit cell in UTF-8 (Scan: the unit inside the value text)
    std::string_view dose_minutes;  // Dose: the minutes inside "(... min)"; empty otherwise
    std::string_view stat_error;    // error cell, blanks trimmed; empty in Dose rows
    bool have_normalized;           // false when the value is no finite number, or no value
    double normalized_value;        // Gamma µSv/h, Dose µSv, Scan 1/s, Alpha/Beta 1/(min·cm²)
    std::string_view normalized_unit;  // UTF-8, static; empty when the row has no value
    std::string_view instrument;    // the description in force (last one above), UTF-8; empty when none
};

// A record kept after its on_record call (watch's line, tests): its texts
// copied into storage of its own, record's views pointing there. Moving it
// keeps them valid; it cannot be copied.
struct DiaryKeptRecord {
    DiaryRecord record;
    std::unique_ptr<char[]> texts;
};
void diary_record_keep(const DiaryRecord& r, DiaryKeptRecord* out);

struct DiaryReaderHooks {
    void* ctx;
    // Each may be null. r and text are valid during the call only.
    void (*on_record)(void* ctx, const DiaryRecord& r);
    void (*on_description)(void* ctx, uint64_t offset, const std::string& text_utf8);
    // A row or a piece that is not as the writer makes it; why is static English.
    void (*on_malformed)(void* ctx, uint64_t offset, const char* why);
    // Every piece with its raw bytes (empty for DIARY_PIECE_OVERLONG_ROW),
    // in file order; their bytes put together are the whole input.
    void (*on_piece)(void* ctx, DiaryPiece kind, uint64_t offset, std::string_view bytes);
};

// The reader's state. Callers read the public summary; the rest is internal.
struct DiaryReader {
    DiaryReaderHooks hooks;
    // Summary, complete after diary_reader_finish.
    uint64_t size;                  // bytes fed
    int language;                   // of the head and column row; -1 when they are none of the writer's
    bool head_is_diary;             // the head is one of the writer's two header blocks
    uint64_t record_count;          // record rows
    uint64_t malformed_count;       // pieces reported through on_malformed
    uint64_t footer_offset;         // first "</table>", DIARY_NO_OFFSET when none
    bool footer_whole;              // the footer's 22 bytes are there, exactly
    uint64_t after_footer_offset;   // DIARY_NO_OFFSET when nothing follows the footer
    uint64_t cut_at_end_offset;     // a row the end of the file cut short, DIARY_NO_OFFSET when none
    bool gave_up;                   // no row and no footer in the first DIARY_READER_MAX_HEAD bytes

    // Internal.
    int state;
    std::string buf;                // bytes of the unfinished piece
    uint64_t buf_offset;            // file offset of buf[0]
    uint64_t text_run;              // offset of the text between rows passed on so far, else DIARY_NO_OFFSET
    bool text_run_reported;         // that text has been reported
    DiaryRecord record;             // reused for every row; its instrument views instrument
    std::string instrument;         // UTF-8 description in force
    bool finished;
};

void diary_reader_init(DiaryReader* r, const DiaryReaderHooks& hooks);
// Feeds the next len bytes. 0: go on; 1: the reader gave up (see gave_up),
// later bytes are ignored.
int diary_reader_feed(DiaryReader* r, const char* data, size_t len);
// The end of the input: reports what is left unfinished.
void diary_reader_finish(DiaryReader* r);

// A file open for reading, in blocks through the reader, from its current
// position to its end (total is its size, for progress); the reader is fed
// and finished but not initialised. progress, when not null, is called now
// and then with the bytes read so far and total. 0 read to the end (or the
// reader gave up); 1 on a read error, errno as the failed read left it.
typedef void (*DiaryProgressFn)(void* ctx, uint64_t done, uint64_t total);
int diary_read_stream(std::FILE* f, uint64_t total, DiaryReader* r, DiaryProgressFn progress,
                      void* progress_ctx);

// Helpers for the reader's users (diary_text_to_utf8 comes with diary_cell_text.h).
const char* diary_mode_name(int mode);      // "Scan".."Beta", "" for any other
