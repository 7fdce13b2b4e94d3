// The local diary: the open file, its record count, and the three triggers
// that append records (Write button, the periodic recorder, a crossing).
//
// Threads: diary_lock serialises every write to the file and every change of
// DiaryFile. The session's thread (the window's UI thread; watch's main
// thread) chooses, clears, writes now and records crossings; the recorder
// thread appends periodically. record_period_on, diary_ready and
// period_countdown are atomics shared by both.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

struct DiaryFile {
    intptr_t file;                 // platform handle, -1 when none; under diary_lock
    char diary_path[260];          // under diary_lock
    // Under diary_lock. An int: 2^31 - 1 rows are 68 years of a record a
    // second in a file of some 280 GB; a diary past that would number its
    // rows, and count them, wrongly (the rows themselves are kept).
    int record_count;
    std::atomic<bool> diary_ready; // set once a chosen file has been set up
};
extern DiaryFile diary_file;
extern std::mutex diary_lock;

extern std::atomic<bool> record_period_on;
extern std::atomic<uint32_t> period_countdown;

// Outcome of opening a chosen path.
enum DiaryOpenResult {
    DIARY_OPENED = 0,      // set up (new) or counted (existing); now the open diary
    DIARY_CANNOT_OPEN,     // could not be opened for reading and writing
    DIARY_CANNOT_READ,     // opened but could not be read
    DIARY_NOT_A_DIARY,     // not empty, and not ending in the diary's footer
    DIARY_CANNOT_WRITE,    // setting it up or adding its description row failed
    DIARY_IN_USE,          // another program holds it open as its diary (its lock)
};

// Choosing a diary once its path is known (the file dialog is the window's):
// opens (or creates and sets up) path and adds a description row if the last
// one differs. On any failure nothing is written to path and the previously
// open diary stays open.
DiaryOpenResult diary_open_chosen(const char* path, const char* description);
// The message shown for a refusal, in the given language (Windows-1251).
const char* diary_refusal_text(DiaryOpenResult result, int language);

int count_record_rows(std::string_view text);
struct DiaryScanResult;
// Adds a description row before the footer when the last one differs. Caller
// holds diary_lock; scan is the file's scan (a diary, see diary_scan.h).
int update_description(intptr_t file, const DiaryScanResult& scan, const char* description);

// The file part of clearing: re-heads the open diary in the current language.
// Returns 0 when a diary was open and has been cleared, 1 when none was open,
// 2 when the new head could not be written (the diary is then closed).
int diary_clear_file(const char* description);
// Appends one record row for the current reading at the footer. Caller holds
// diary_lock. Returns the number of records the file now holds: record_count
// + 1, or record_count when the write failed (the file is then put back as it
// was, still ending with the footer, and *error says why: an errno value).
// The caller tells the front end with diary_write_failed once it has let go
// of diary_lock.
int append_record(intptr_t file, int record_count, int* error);
// What a record row of this moment holds: one status block's values (taken
// under status_lock), the reading's over-threshold mark and the local time.
struct RecordValues;
RecordValues diary_current_values();
int write_record_now();        // 0 when a record was appended (a diary is open)
void close_diary();
void record_on_crossing();     // end of every refresh
void set_record_period_on(bool on);
void reload_countdown(uint32_t period);
// The recorder thread's body; never returns while the program runs. A record
// that falls due while the last completed poll is more than a tick old
// (status_fresh_for_record) waits for the next one.
int recorder_main();
void diary_stop_recorder();    // lets recorder_main return, even one not yet started (tests; the program just exits)
// Lets an idle recorder look again: something that can start the records has
// changed (set_record_period_on and reload_countdown call it themselves; a
// diary choice that succeeds too). Any thread.
void diary_wake_recorder();
