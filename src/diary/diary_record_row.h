// A record row's cells to a DiaryRecord: cutting the cells out of a row as
// the writer makes it, checking each against the writer's own texts and
// giving the value in one fixed unit per quantity. The reader's state
// machine calls it for every row that opens as a record.
// Pure; any thread.
#pragma once
#include <cstddef>
#include <string_view>

#include "diary/diary_reader.h"

// The cells' texts of one row, between "<td>" and "</td>".
struct DiaryCells {
    std::string_view c[8];
    int n;
};

// A record row as the writer makes it, whole in t from p (its opener, red
// or not, at p): its end (past "</tr>" and a line feed after it) with its
// cells, or 0 when it is anything else or not all there yet (at_end false:
// more bytes may follow t).
size_t diary_cut_record_row(std::string_view t, size_t p, bool at_end, bool red, DiaryCells* cells);
// The fast lane for the rows the writer makes today: a seven-cell row whose
// number, value, minutes and error are plain digits (a value of at most 15
// digits, with or without a point), read in one pass from its opener at p
// into r. Its end as diary_cut_record_row gives it, or 0 when the row takes
// any other shape or lies too near the end of t; the general path then
// decides, and reads the same record from every row this one takes.
size_t diary_read_plain_record_row(std::string_view t, size_t p, bool red, DiaryRecord* r);
// The cells of a row from after its opener up to "</tr>" at the end of body;
// null, or why they are not a record's cells.
const char* diary_split_cells(std::string_view body, DiaryCells* cells);
// Fills r from the cells (views into them); null when they are as the writer
// makes them, else the reason (r is then part-filled and never passed on).
// r->offset and r->instrument are left alone.
const char* diary_cells_to_record(const DiaryCells& cells, bool red, int head_language, DiaryRecord* r);
// The same from a whole record row (opener included, line feed excluded).
const char* diary_record_of_row(std::string_view row, int head_language, DiaryRecord* r);
