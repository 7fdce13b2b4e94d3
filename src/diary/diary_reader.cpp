// The streaming diary reader's state machine: cuts the fed bytes into the
// pieces the writer makes (head, column row, description rows, record rows,
// text between them, footer, what follows it) in any chunking, and hands
// record rows to diary_record_row for their cells.
// Pure; one reader is used by one thread at a time.
#include "diary/diary_reader.h"

#include <cstring>

#include "diary/diary_format.h"
#include "diary/diary_record_row.h"
#include "diary/diary_vocabulary.h"

namespace {

enum State { S_HEAD, S_ROWS, S_FOOTER, S_AFTER, S_SKIP, S_GAVE_UP };

bool all_blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return false;
    return true;
}

void emit_piece(DiaryReader* r, DiaryPiece kind, uint64_t offset, std::string_view bytes) {
    if (r->hooks.on_piece) r->hooks.on_piece(r->hooks.ctx, kind, offset, bytes);
}

void malformed(DiaryReader* r, uint64_t offset, const char* why) {
    ++r->malformed_count;
    if (r->hooks.on_malformed) r->hooks.on_malformed(r->hooks.ctx, offset, why);
}

void take_head(DiaryReader* r, std::string_view head) {
    emit_piece(r, DIARY_PIECE_HEAD, 0, head);
    if (head == format_header_block(0)) r->language = 0;
    else if (head == format_header_block(1)) r->language = 1;
    r->head_is_diary = r->language >= 0;
    if (!r->head_is_diary) malformed(r, 0, "the head is not a diary's head");
}

// A record row whose cells have been read (why: null, or the reason it is malformed).
void take_record(DiaryReader* r, uint64_t offset, std::string_view row, const char* why) {
    if (why != nullptr) {
        emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
        malformed(r, offset, why);
        return;
    }
    ++r->record_count;
    r->record.offset = offset;  // record.instrument is set where a description row is read
    emit_piece(r, DIARY_PIECE_RECORD, offset, row);
    if (r->hooks.on_record) r->hooks.on_record(r->hooks.ctx, r->record);
}

// One whole row: "<tr" up to its "</tr>" and the line feed after it, if any.
void take_row(DiaryReader* r, uint64_t offset, std::string_view row) {
    std::string_view body = row.ends_with('\n') ? row.substr(0, row.size() - 1) : row;
    if (body.starts_with(DIARY_OPENER_NORMAL) || body.starts_with(DIARY_OPENER_RED)) {
        take_record(r, offset, row, diary_record_of_row(body, r->language, &r->record));
        return;
    }
    if (body.starts_with(DIARY_DESCRIPTION_OPEN)) {
        std::string_view inner = body.substr(DIARY_DESCRIPTION_OPEN.size());
        if (!inner.ends_with(DIARY_DESCRIPTION_CLOSE) ||
            inner.substr(0, inner.size() - DIARY_DESCRIPTION_CLOSE.size()).find('<') != std::string_view::npos) {
            emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
            malformed(r, offset, "description row not as the diary writes it");
            return;
        }
        r->instrument = diary_text_to_utf8(inner.substr(0, inner.size() - DIARY_DESCRIPTION_CLOSE.size()));
        r->record.instrument = r->instrument;
        emit_piece(r, DIARY_PIECE_DESCRIPTION, offset, row);
        if (r->hooks.on_description) r->hooks.on_description(r->hooks.ctx, offset, r->instrument);
        return;
    }
    if (body.starts_with(DIARY_COLUMN_OPEN)) {
        if (row == DIARY_COLUMN_ROW_RU || row == DIARY_COLUMN_ROW_EN) {
            emit_piece(r, DIARY_PIECE_COLUMN_ROW, offset, row);
            return;
        }
        emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
        malformed(r, offset, "column row not as the diary writes it");
        return;
    }
    emit_piece(r, DIARY_PIECE_MALFORMED_ROW, offset, row);
    malformed(r, offset, "not a row the diary writes");
}

// The record rows from p on that the fast lane takes, one after another;
// the end of the last (p when it takes none).
size_t take_plain_records(DiaryReader* r, std::string_view t, size_t p) {
    while (true) {
        std::string_view rest = t.substr(p);
        bool red = rest.starts_with(DIARY_OPENER_RED);
        if (!red && !rest.starts_with(DIARY_OPENER_NORMAL)) return p;
        size_t end = diary_read_plain_record_row(t, p, red, &r->record);
        if (end == 0) return p;
        r->text_run = DIARY_NO_OFFSET;
        take_record(r, r->buf_offset + p, t.substr(p, end - p), nullptr);
        p = end;
    }
}

// The first "<tr" or "</table>" in t at or after from; npos when none. With
// at_end false, a "<" too close to the end to tell stops the search there
// (*undecided set).
size_t find_tag(std::string_view t, size_t from, bool at_end, bool* undecided, bool rows_only_close,
                bool* is_close) {
    *undecided = false;
    if (is_close) *is_close = false;
    const char* base = t.data();
    size_t n = t.size();
    size_t p = from;
    while (p < n) {
        // Tags are a few bytes apart in rows: a plain loop beats memchr here.
        while (p < n && base[p] != '<') ++p;
        if (p == n) return std::string_view::npos;
        // "<tr", "</tr>" and "</table>" only: the cells' "<td>" and "</td>"
        // are told apart by a byte or two, without a compare.
        char c1 = p + 1 < n ? base[p + 1] : 0, c2 = p + 2 < n ? base[p + 2] : 0, c3 = p + 3 < n ? base[p + 3] : 0;
        if ((c1 == 't' && c2 != 0 && c2 != 'r') || (c1 == '/' && c2 != 0 && c2 != 't') ||
            (c1 == '/' && c2 == 't' && c3 != 0 && c3 != 'r' && c3 != 'a') || (c1 != 0 && c1 != 't' && c1 != '/')) {
            ++p;
            continue;
        }
        std::string_view rest = t.substr(p);
        if (rest.starts_with(DIARY_ROW_OPEN) || rest.starts_with(DIARY_TABLE_END)) return p;
        if (rows_only_close && rest.starts_with(DIARY_ROW_CLOSE)) {
            *is_close = true;
            return p;
        }
        if (!at_end && rest.size() < DIARY_TABLE_END.size() &&
            (DIARY_TABLE_END.starts_with(rest) || DIARY_ROW_OPEN.starts_with(rest) ||
             (rows_only_close && DIARY_ROW_CLOSE.starts_with(rest)))) {
            *undecided = true;
            return p;
        }
        ++p;
    }
    return std::string_view::npos;
}

// Works through t, the bytes from r->buf_offset on: how many are done with
// (the rest cannot be decided yet).
size_t process(DiaryReader* r, std::string_view t, bool at_end) {
    size_t p = 0;
    bool undecided = false;
    bool is_close = false;
    while (p < t.size() || (at_end && r->state == S_HEAD)) {
        uint64_t at = r->buf_offset + p;
        std::string_view rest = t.substr(p);
        if (r->state == S_HEAD) {
            // Only a tag that begins within the first DIARY_READER_MAX_HEAD
            // bytes ends the head; the same bytes decide it in any chunking.
            size_t limit = DIARY_READER_MAX_HEAD + DIARY_TABLE_END.size();
            bool window_whole = at_end || t.size() >= limit;
            std::string_view window = t.substr(0, limit);
            size_t q = find_tag(window, 0, window_whole, &undecided, false, nullptr);
            if (q != std::string_view::npos && !undecided && q <= DIARY_READER_MAX_HEAD) {
                take_head(r, t.substr(0, q));
                p = q;
                r->state = S_ROWS;
                continue;
            }
            if (at_end && t.size() <= DIARY_READER_MAX_HEAD) {
                if (!t.empty()) {
                    take_head(r, t);
                    malformed(r, t.size(), "no rows and no footer");
                }
                p = t.size();
                r->state = S_ROWS;
                break;
            }
            if (window_whole) {
                r->gave_up = true;
                r->state = S_GAVE_UP;
                malformed(r, 0, "no diary row or footer in the first 64 KiB: not a diary");
                p = t.size();
            }
            break;
        }
        if (r->state == S_AFTER) {
            if (r->after_footer_offset == DIARY_NO_OFFSET) r->after_footer_offset = at;
            emit_piece(r, DIARY_PIECE_AFTER_FOOTER, at, rest);
            p = t.size();
            break;
        }
        if (r->state == S_FOOTER) {
            size_t done = static_cast<size_t>(at - r->footer_offset);  // footer bytes already passed
            size_t i = 0;
            while (i < rest.size() && done + i < DIARY_FOOTER.size() && rest[i] == DIARY_FOOTER[done + i]) ++i;
            if (i > 0) emit_piece(r, DIARY_PIECE_FOOTER, at, rest.substr(0, i));
            p += i;
            if (done + i == DIARY_FOOTER.size()) {
                r->footer_whole = true;
                r->state = S_AFTER;
            } else if (p < t.size()) {
                r->state = S_AFTER;  // the footer differs from here on
            }
            continue;
        }
        if (r->state == S_SKIP) {
            size_t q = find_tag(t, p, at_end, &undecided, true, &is_close);
            if (q == std::string_view::npos || undecided) {
                // Keep only a possible tag start for the next feed.
                size_t keep = q == std::string_view::npos ? 0 : t.size() - q;
                p = t.size() - keep;
                if (at_end) p = t.size();
                break;
            }
            p = is_close ? q + DIARY_ROW_CLOSE.size() : q;
            if (is_close && p < t.size() && t[p] == '\n') ++p;
            else if (is_close && p == t.size() && !at_end) {
                p = q;  // wait to see whether a line feed follows
                break;
            }
            r->state = S_ROWS;
            continue;
        }
        // S_ROWS. Record rows as the writer makes them, one after another,
        // take the fast lane without the round through the states.
        if (size_t end = take_plain_records(r, t, p); end != p) {
            p = end;
            continue;
        }
        bool row_open = rest.starts_with(DIARY_ROW_OPEN);
        bool table_end = !row_open && rest.starts_with(DIARY_TABLE_END);
        if (row_open || table_end) r->text_run = DIARY_NO_OFFSET;
        if (table_end) {
            r->footer_offset = at;
            r->state = S_FOOTER;
            continue;
        }
        if (row_open) {
            bool normal = rest.starts_with(DIARY_OPENER_NORMAL);
            bool red = !normal && rest.starts_with(DIARY_OPENER_RED);
            if (normal || red) {
                DiaryCells cells;
                size_t end = diary_cut_record_row(t, p, at_end, red, &cells);
                if (end != 0) {
                    take_record(r, at, t.substr(p, end - p), diary_cells_to_record(cells, red, r->language, &r->record));
                    p = end;
                    continue;
                }
            }
            size_t q = find_tag(t, p + DIARY_ROW_OPEN.size(), at_end, &undecided, true, &is_close);
            if (q == std::string_view::npos || undecided) {
                size_t seen = (q == std::string_view::npos ? t.size() : q) - p;
                if (seen > DIARY_READER_MAX_ROW) {
                    emit_piece(r, DIARY_PIECE_OVERLONG_ROW, at, {});
                    malformed(r, at, "row longer than 64 KiB");
                    r->state = S_SKIP;
                    p += seen;
                    continue;
                }
                if (at_end) {
                    emit_piece(r, DIARY_PIECE_CUT_ROW, at, rest);
                    r->cut_at_end_offset = at;
                    malformed(r, at, "row cut short by the end of the file");
                    p = t.size();
                }
                break;
            }
            size_t end = q;
            if (is_close) {
                end = q + DIARY_ROW_CLOSE.size();
                if (end == t.size() && !at_end) break;  // a line feed may follow
                if (end < t.size() && t[end] == '\n') ++end;
            }
            if (end - p > DIARY_READER_MAX_ROW) {
                emit_piece(r, DIARY_PIECE_OVERLONG_ROW, at, {});
                malformed(r, at, "row longer than 64 KiB");
            } else if (!is_close) {
                emit_piece(r, DIARY_PIECE_CUT_ROW, at, t.substr(p, end - p));
                malformed(r, at, "row cut short: another row or the footer begins inside it");
            } else {
                take_row(r, at, t.substr(p, end - p));
            }
            p = end;
            continue;
        }
        if (at_end && rest.size() < DIARY_TABLE_END.size() && rest.size() >= 2 && DIARY_TABLE_END.starts_with(rest)) {
            r->footer_offset = at;  // a footer cut short by the end of the file
            emit_piece(r, DIARY_PIECE_FOOTER, at, rest);
            p = t.size();
            break;
        }
        if (at_end && rest.size() < DIARY_ROW_OPEN.size() && DIARY_ROW_OPEN.starts_with(rest)) {
            emit_piece(r, DIARY_PIECE_CUT_ROW, at, rest);
            r->cut_at_end_offset = at;
            malformed(r, at, "row cut short by the end of the file");
            p = t.size();
            break;
        }
        // Text between rows: passed on once the next tag shows, or in parts
        // when it runs long; reported once, at its start.
        size_t q = find_tag(t, p, at_end, &undecided, false, nullptr);
        bool tag_follows = q != std::string_view::npos && !undecided;
        if (!tag_follows && !at_end) {
            if (t.size() - p <= DIARY_READER_MAX_ROW) break;
            q = t.size() - DIARY_TABLE_END.size();  // keep what could start a tag
        } else if (q == std::string_view::npos) {
            q = t.size();
        }
        if (q <= p) break;
        std::string_view text = t.substr(p, q - p);
        if (r->text_run == DIARY_NO_OFFSET) {
            r->text_run = at;
            r->text_run_reported = false;
        }
        emit_piece(r, DIARY_PIECE_TEXT, at, text);
        if (!r->text_run_reported && !all_blank(text)) {
            r->text_run_reported = true;
            malformed(r, r->text_run, "text that is not a row");
        }
        if (tag_follows || at_end) r->text_run = DIARY_NO_OFFSET;
        p = q;
        continue;
    }
    return p;
}

// The same over r->buf, keeping what is left.
void process_buf(DiaryReader* r, bool at_end) {
    size_t p = process(r, r->buf, at_end);
    r->buf.erase(0, p);
    r->buf_offset += p;
}

// Bytes of a new block appended to an unfinished piece first: enough for
// any row the writer makes, so the rest of the block is usually read in
// place instead of copied.
constexpr size_t FIRST_TAKE = 4096;

}  // namespace

void diary_reader_init(DiaryReader* r, const DiaryReaderHooks& hooks) {
    r->hooks = hooks;
    r->size = 0;
    r->language = -1;
    r->head_is_diary = false;
    r->record_count = 0;
    r->malformed_count = 0;
    r->footer_offset = DIARY_NO_OFFSET;
    r->footer_whole = false;
    r->after_footer_offset = DIARY_NO_OFFSET;
    r->cut_at_end_offset = DIARY_NO_OFFSET;
    r->gave_up = false;
    r->state = S_HEAD;
    r->buf.clear();
    r->buf_offset = 0;
    r->text_run = DIARY_NO_OFFSET;
    r->text_run_reported = false;
    r->record = DiaryRecord{};
    r->instrument.clear();
    r->finished = false;
}

int diary_reader_feed(DiaryReader* r, const char* data, size_t len) {
    if (r->state == S_GAVE_UP || r->finished) return r->gave_up ? 1 : 0;
    r->size += len;
    if (r->state == S_AFTER && r->buf.empty()) {
        // After the footer nothing is parsed: pass the bytes straight on.
        if (len == 0) return 0;
        if (r->after_footer_offset == DIARY_NO_OFFSET) r->after_footer_offset = r->buf_offset;
        emit_piece(r, DIARY_PIECE_AFTER_FOOTER, r->buf_offset, std::string_view(data, len));
        r->buf_offset += len;
        return 0;
    }
    if (!r->buf.empty()) {
        size_t take = len < FIRST_TAKE ? len : FIRST_TAKE;
        r->buf.append(data, take);
        process_buf(r, false);
        if (r->gave_up || take == len) return r->gave_up ? 1 : 0;
        if (r->buf.size() > take) {
            // The unfinished piece began before this block: keep collecting.
            r->buf.append(data + take, len - take);
            process_buf(r, false);
            return r->gave_up ? 1 : 0;
        }
        // What is left lies in this block: read on from there in place.
        size_t from = take - r->buf.size();
        r->buf.clear();
        data += from;
        len -= from;
    }
    size_t p = process(r, std::string_view(data, len), false);
    r->buf_offset += p;
    r->buf.assign(data + p, len - p);
    return r->gave_up ? 1 : 0;
}

void diary_reader_finish(DiaryReader* r) {
    if (r->finished) return;
    r->finished = true;
    if (r->state == S_GAVE_UP) return;
    process_buf(r, true);
}
