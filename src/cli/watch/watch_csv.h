// watch's --csv file: opened for appending (the header written when it is
// new or empty), and each line appended whole or not at all, so that a line
// a full disk cut short never has the next one glued onto it. Main thread.
#pragma once
#include <cstdint>
#include <string_view>

enum WatchCsvOpen {
    WATCH_CSV_OPENED = 0,
    WATCH_CSV_NOT_REGULAR,    // a folder, a FIFO, a device: refused before any open that could wait
    WATCH_CSV_CANNOT_OPEN,
    WATCH_CSV_OTHER_COLUMNS,  // its first line is not the header of these columns
    WATCH_CSV_CANNOT_WRITE,   // the header of a new file could not be written
};

// Opens path (made when missing) for appending; *file is set only when opened.
WatchCsvOpen watch_csv_open(const char* path, intptr_t* file);
// Appends text at the file's end. 0 done; otherwise the failed write's errno
// value, and the file is cut back to the length it had before.
int watch_csv_append(intptr_t file, std::string_view text);
void watch_csv_close(intptr_t file);
