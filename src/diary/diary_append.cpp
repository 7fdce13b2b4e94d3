// The record row writer and two of the three triggers that use it: the Write
// button and a threshold crossing (the session's thread). The recorder
// thread appends through append_record too. All appends hold diary_lock; the
// front end is told the count only after the lock is released.
#include <cerrno>
#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary/diary_hooks.h"
#include "diary/diary_tail.h"
#include "link/device_status.h"
#include "platform/diary_io.h"
#include "platform/local_time.h"
#include "present/reading.h"

// One status block's values: taken under status_lock so a row never mixes
// two blocks, even when the poller parses meanwhile.
RecordValues diary_current_values() {
    RecordValues v;
    {
        std::lock_guard<std::mutex> lock(status_lock);
        v.mode = device_status.mode;
        v.language = device_status.language;
        v.device_type = device_status.device_type;
        v.dose_rate = device_status.dose_rate;
        v.dose = device_status.dose;
        v.dose_time = device_status.dose_time;
        v.count_rate = device_status.count_rate;
        v.alpha_flux = device_status.alpha_flux;
        v.beta_flux = device_status.beta_flux;
        v.stat_error = device_status.stat_error;
    }
    v.over_threshold = reading.over_threshold.load() != 0;
    plat::local_time(&v.time);
    return v;
}

int append_record(intptr_t file, int record_count, int* error) {
    uint64_t size = 0;
    *error = 0;
    if (plat::diary_io_size(file, &size) != 0) {
        *error = plat::diary_io_last_error();
        return record_count;
    }
    if (size < DIARY_FOOTER_SIZE) {
        *error = EIO;  // cut short behind the diary's back: no footer to write at
        return record_count;
    }
    std::string row = format_record_row(record_count + 1, diary_current_values());
    row += diary_footer();
    if (diary_replace_tail(file, size - DIARY_FOOTER_SIZE, row, diary_footer(), error) != 0) {
        if (*error == 0) *error = EIO;
        return record_count;
    }
    return record_count + 1;
}

int write_record_now() {
    int before, count, error;
    {
        std::lock_guard<std::mutex> lock(diary_lock);
        if (diary_file.file == plat::NO_DIARY_FILE) return 1;
        before = diary_file.record_count;
        count = diary_file.record_count = append_record(diary_file.file, before, &error);
    }
    diary_count_changed(count);
    if (count != before) return 0;
    diary_write_failed(before + 1, error);
    return 1;
}

void record_on_crossing() {
    if (!reading.crossing_pending.load()) return;
    int before, count, error;
    {
        std::lock_guard<std::mutex> lock(diary_lock);
        if (diary_file.file == plat::NO_DIARY_FILE) return;  // stays pending
        reading.crossing_pending = 0;
        before = diary_file.record_count;
        count = diary_file.record_count = append_record(diary_file.file, before, &error);
    }
    diary_count_changed(count);
    if (count == before) diary_write_failed(before + 1, error);
}
