// A large valid diary written fast: the program's own head, column row,
// description row, record rows and footer, the rows numbered 1..n. Used by
// the large-diary test and the diary benchmark. Any thread.
#pragma once
#include <cstdint>
#include <string>

// Writes a diary of at least min_bytes to path (replacing it), with the
// description row for title. Returns 0 and the number of record rows in
// *rows, or 1 when the file could not be written.
int diary_big_write(const std::string& path, uint64_t min_bytes, const char* title, int* rows);
// The same row as format_record_row(number, ...) for the rows diary_big_write
// writes (row_red: the red opener); checks the fast path against the writer.
std::string diary_big_row(int number, bool red);
