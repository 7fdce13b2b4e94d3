// The streaming check of a chosen diary file: is it a diary, how many records
// it holds, where its table ends and what its last description says, read in
// fixed-size blocks through a callback so a file of any size needs the same
// small memory. The rules are those of diary_text_is_diary, count_record_rows
// and the description comparison, applied across block boundaries.
// Pure (no file calls of its own); any thread, one scan per result.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads len bytes at offset into buf; returns 0 on success (all bytes), 1 on failure.
typedef int (*DiaryReadAt)(void* ctx, uint64_t offset, void* buf, size_t len);

enum DiaryScanVerdict {
    DIARY_SCAN_EMPTY = 0,       // size 0: a new file to set up
    DIARY_SCAN_DIARY,           // ends with the footer: a diary the program accepts
    DIARY_SCAN_NOT_A_DIARY,     // refused by the same rules as diary_text_is_diary
    DIARY_SCAN_READ_ERROR,      // a read failed
};

// The longest last description kept; a longer one is marked cut and then
// matches no description the program writes.
constexpr size_t DIARY_SCAN_DESCRIPTION_MAX = 65536;
// The block size the program reads with.
constexpr size_t DIARY_SCAN_BLOCK = 65536;

struct DiaryScanResult {
    DiaryScanVerdict verdict;
    uint64_t size;                 // file size scanned
    int record_count;              // same count as count_record_rows
    uint64_t table_end;            // offset of the first "</table>", or size when none
    bool has_description;          // a "<p>" exists: a description row
    bool description_cut;          // the last description was longer than DIARY_SCAN_DESCRIPTION_MAX
    std::string last_description;  // text after the last "<p>" up to the next "<" (stored, escaped form)
};

// Scans a file of size bytes. The tail is read first, so a file whose tail is
// not the footer is refused at once whatever its size; only a file ending in
// the footer is read through (for the count, the first table end and the last
// description). Returns 0 when scanned (see out->verdict), 1 on a read error
// (out->verdict is then DIARY_SCAN_READ_ERROR). For a verdict other than
// DIARY_SCAN_DIARY only verdict and size are meaningful.
int diary_scan(DiaryReadAt read, void* ctx, uint64_t size, DiaryScanResult* out);
// The same with a chosen block size (at least 1); tests use tiny ones.
int diary_scan_blocks(DiaryReadAt read, void* ctx, uint64_t size, size_t block,
                      DiaryScanResult* out);

// Whether a scanned diary's last description already is the escaped text.
bool diary_scan_description_matches(const DiaryScanResult& scan, std::string_view escaped);
