// Writes a small diary for the browser check: an English diary holding rows
// in both languages, the micro sign, the Alpha unit, a red row and a title
// with markup characters.   diary_sample PATH
#include <cstdio>

#include "diary/diary.h"
#include "link/device_status.h"
#include "present/reading.h"

static void set(int mode, int language, double value) {
    std::lock_guard<std::mutex> lock(status_lock);
    device_status.mode = mode;
    device_status.language = language;
    device_status.device_type = 9;
    device_status.dose_rate = value;
    device_status.alpha_flux = value;
    device_status.count_rate = value;
    device_status.stat_error = 7;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: diary_sample PATH\n");
        return 2;
    }
    set(1, 1, 0.5);
    if (diary_open_chosen(argv[1], "VRX <b>test</b> & co , number 1") != DIARY_OPENED) return 1;
    int failed = write_record_now();              // 1: Gamma, English, uSv/h
    set(1, 0, 12.5);
    failed |= write_record_now();                 // 2: Gamma, Russian
    set(3, 1, 42);
    reading.over_threshold = 1;
    failed |= write_record_now();                 // 3: Alpha, English, red
    reading.over_threshold = 0;
    set(3, 0, 40);
    failed |= write_record_now();                 // 4: Alpha, Russian
    set(0, 1, 3);
    failed |= write_record_now();                 // 5: Scan, English
    close_diary();
    return failed;
}
