// The open local diary (DiaryFile, in diary_state.cpp): choosing and setting
// up a file, counting its records, its description rows, clearing and
// closing it.
// Threads: everything here runs on the session's thread and holds
// diary_lock for the whole of its file work; the recorder thread appends
// under the same lock.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"
#include "diary/diary_tail.h"
#include "link/device_status.h"
#include "platform/diary_io.h"

// device_status.language, read under status_lock.
static int diary_current_language() {
    std::lock_guard<std::mutex> lock(status_lock);
    return device_status.language;
}

int update_description(intptr_t file, const DiaryScanResult& scan, const char* description) {
    if (scan.verdict != DIARY_SCAN_DIARY) return 1;
    // Descriptions are stored escaped, so the one written last holds no "<"
    // and compares with the escaped current one byte for byte.
    std::string escaped = diary_escape_text(description ? description : "");
    if (diary_scan_description_matches(scan, escaped)) return 0;
    std::string added = format_description_row(description ? description : "");
    added += diary_footer();
    // In a diary the first table end is the footer's, the whole of the tail.
    return diary_replace_tail(file, scan.table_end, added, diary_footer());
}

// A new, empty file: the head, the column row and the footer, then the
// description row the same way an existing diary gets it.
static DiaryOpenResult set_up_new(intptr_t file, const char* description, int* count) {
    int language = diary_current_language();
    std::string text = format_header_block(language);
    text += format_column_row(language);
    text += diary_footer();
    *count = 0;
    DiaryScanResult scan;
    scan.verdict = DIARY_SCAN_DIARY;
    scan.size = text.size();
    scan.record_count = 0;
    scan.table_end = text.size() - DIARY_FOOTER_SIZE;
    scan.has_description = false;
    scan.description_cut = false;
    if (plat::diary_io_seek(file, 0) != 0 || plat::diary_io_write(file, text.data(), text.size()) != 0 ||
        update_description(file, scan, description) != 0) {
        plat::diary_io_truncate(file, 0);
        return DIARY_CANNOT_WRITE;
    }
    return DIARY_OPENED;
}

// Sets up or checks the file just opened; closes it on any refusal. A new file
// that cannot be set up is cut back to empty. The file is never read whole:
// a diary kept for years may be larger than the memory the program can get.
static DiaryOpenResult set_up_chosen(intptr_t file, const char* description, int* count) {
    if (file == plat::NO_DIARY_FILE) return DIARY_CANNOT_OPEN;
    DiaryScanResult scan;
    bool was_empty = false;
    DiaryOpenResult result = DIARY_OPENED;
    try {
        if (diary_scan_file(file, &scan) != 0) {
            result = DIARY_CANNOT_READ;
        } else if (scan.verdict == DIARY_SCAN_EMPTY) {
            was_empty = true;
            result = set_up_new(file, description, count);
        } else if (scan.verdict != DIARY_SCAN_DIARY) {
            result = DIARY_NOT_A_DIARY;
        } else {
            *count = scan.record_count;
            if (update_description(file, scan, description) != 0) result = DIARY_CANNOT_WRITE;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for a row or two: nothing half-written stays behind
        // (diary_replace_tail puts the footer back itself).
        if (was_empty) plat::diary_io_truncate(file, 0);
        result = DIARY_CANNOT_READ;
    }
    if (result != DIARY_OPENED) plat::diary_io_close(file);
    return result;
}

// The file, then its lock: a diary another program writes is not this
// program's to append to (two writers would repeat record numbers).
// NO_DIARY_FILE when either cannot be had; *in_use tells which.
static intptr_t open_as_diary(const char* path, bool create, bool* in_use) {
    *in_use = false;
    intptr_t file = create ? plat::diary_io_open(path) : plat::diary_io_open_existing(path);
    if (file == plat::NO_DIARY_FILE) return file;
    if (plat::diary_io_lock(file) != 0) {
        *in_use = plat::diary_io_last_error() == EWOULDBLOCK;
        plat::diary_io_close(file);
        return plat::NO_DIARY_FILE;
    }
    return file;
}

static void close_open_file() {
    diary_file.diary_ready = false;
    plat::diary_io_close(diary_file.file);
    diary_file.file = plat::NO_DIARY_FILE;
}

// Opens the previous diary again after it had to be closed for a choice that
// then failed. It was a diary a moment ago; if it cannot be had back, no
// diary is open. A file that has gone meanwhile is not made again.
static void reopen_previous() {
    bool in_use;
    intptr_t file = open_as_diary(diary_file.diary_path, false, &in_use);
    DiaryScanResult scan;
    if (file != plat::NO_DIARY_FILE && diary_scan_file(file, &scan) == 0 &&
        scan.verdict == DIARY_SCAN_DIARY) {
        diary_file.file = file;
        diary_file.record_count = scan.record_count;
        diary_file.diary_ready = true;
        return;
    }
    plat::diary_io_close(file);
    diary_file.diary_path[0] = '\0';
    diary_file.record_count = 0;
}

DiaryOpenResult diary_open_chosen(const char* path, const char* description) {
    std::lock_guard<std::mutex> lock(diary_lock);
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= sizeof diary_file.diary_path)
        return DIARY_CANNOT_OPEN;
    // The previous diary stays open until the new choice has proved itself,
    // unless the choice is that very file: the open handle shares it for
    // reading only (holds its lock), so a second open for writing fails
    // until it is closed.
    bool previous_closed = false;
    bool in_use = false;
    intptr_t file = open_as_diary(path, true, &in_use);
    if (file == plat::NO_DIARY_FILE && diary_file.file != plat::NO_DIARY_FILE) {
        close_open_file();
        previous_closed = true;
        file = open_as_diary(path, true, &in_use);
    }
    int count = 0;
    DiaryOpenResult result = in_use ? DIARY_IN_USE : set_up_chosen(file, description, &count);
    if (result != DIARY_OPENED) {
        if (previous_closed) reopen_previous();
        return result;
    }
    if (diary_file.file != plat::NO_DIARY_FILE) close_open_file();
    diary_file.file = file;
    std::strcpy(diary_file.diary_path, path);
    diary_file.record_count = count;
    diary_file.diary_ready = true;
    diary_wake_recorder();  // the box may be ticked already
    return DIARY_OPENED;
}

const char* diary_refusal_text(DiaryOpenResult result, int language) {
    bool ru = language == 0;
    switch (result) {
    case DIARY_OPENED: return "";
    case DIARY_CANNOT_OPEN:
        return ru ? "\xCD\xE5 \xF3\xE4\xE0\xB8\xF2\xF1\xFF \xEE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB"
                  : "Cannot open the file";
    case DIARY_CANNOT_READ:
        return ru ? "\xCD\xE5 \xF3\xE4\xE0\xB8\xF2\xF1\xFF \xEF\xF0\xEE\xF7\xE8\xF2\xE0\xF2\xFC \xF4\xE0\xE9\xEB"
                  : "Cannot read the file";
    case DIARY_NOT_A_DIARY:
        return ru ? "\xDD\xF2\xEE \xED\xE5 \xF4\xE0\xE9\xEB \xE6\xF3\xF0\xED\xE0\xEB\xE0" : "Not a diary file";
    case DIARY_CANNOT_WRITE:
        return ru ? "\xCD\xE5 \xF3\xE4\xE0\xB8\xF2\xF1\xFF \xE7\xE0\xEF\xE8\xF1\xE0\xF2\xFC \xE2 \xF4\xE0\xE9\xEB"
                  : "Cannot write to the file";
    case DIARY_IN_USE:
        // "журнал занят другой программой"
        return ru ? "\xE6\xF3\xF0\xED\xE0\xEB \xE7\xE0\xED\xFF\xF2 \xE4\xF0\xF3\xE3\xEE\xE9 "
                    "\xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xEE\xE9"
                  : "the diary is in use by another program";
    }
    return "";
}

int diary_clear_file(const char* description) {
    std::lock_guard<std::mutex> lock(diary_lock);
    if (diary_file.file == plat::NO_DIARY_FILE) return 1;
    int language = diary_current_language();
    std::string text = format_header_block(language);
    text += format_column_row(language);
    text += format_description_row(description ? description : "");
    text += diary_footer();
    diary_file.record_count = 0;
    if (plat::diary_io_truncate(diary_file.file, 0) != 0 ||
        plat::diary_io_write(diary_file.file, text.data(), text.size()) != 0) {
        // Neither the old rows nor a new head: an empty file is no diary to
        // append to, so it is closed (choosing it again sets it up afresh).
        plat::diary_io_truncate(diary_file.file, 0);
        close_open_file();
        return 2;
    }
    return 0;
}

void close_diary() {
    std::lock_guard<std::mutex> lock(diary_lock);
    close_open_file();
}
