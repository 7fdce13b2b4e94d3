// watch's --csv file through the diary's own file calls (regular files only,
// positioned writes, truncation). Main thread only.
#include "cli/watch/watch_csv.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "diary/diary_csv.h"
#include "platform/diary_io.h"

WatchCsvOpen watch_csv_open(const char* path, intptr_t* file) {
    // Said before the open; the open itself refuses one that turns up meanwhile.
    std::error_code error;
    std::filesystem::file_status st = std::filesystem::status(path, error);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) return WATCH_CSV_NOT_REGULAR;
    intptr_t f = plat::diary_io_open(path);
    if (f == plat::NO_DIARY_FILE) return WATCH_CSV_CANNOT_OPEN;
    std::string header = cli_csv_header();
    uint64_t size = 0;
    if (plat::diary_io_size(f, &size) != 0) {
        plat::diary_io_close(f);
        return WATCH_CSV_CANNOT_OPEN;
    }
    if (size != 0) {
        std::string first(size < header.size() ? size : header.size(), '\0');
        if (plat::diary_io_read_at(f, 0, first.data(), first.size()) != 0) {
            plat::diary_io_close(f);
            return WATCH_CSV_CANNOT_OPEN;
        }
        if (first != header) {
            plat::diary_io_close(f);
            return WATCH_CSV_OTHER_COLUMNS;
        }
    } else if (watch_csv_append(f, header) != 0) {
        plat::diary_io_close(f);
        return WATCH_CSV_CANNOT_WRITE;
    }
    *file = f;
    return WATCH_CSV_OPENED;
}

int watch_csv_append(intptr_t file, std::string_view text) {
    uint64_t size = 0;
    if (plat::diary_io_size(file, &size) != 0) return plat::diary_io_last_error();
    if (plat::diary_io_seek(file, size) == 0 && plat::diary_io_write(file, text.data(), text.size()) == 0)
        return 0;
    int error = plat::diary_io_last_error();
    // Cutting back needs no room, so it works on the full disk too.
    plat::diary_io_truncate(file, size);
    return error;
}

void watch_csv_close(intptr_t file) { plat::diary_io_close(file); }
