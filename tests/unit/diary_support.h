// Shared pieces of the diary tests: temporary folders, whole-file reads and
// the status values rows are made of. The diary's hooks are the recording
// ones (events_recording.h).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "events_recording.h"

std::string diary_test_read(const std::string& path);
void diary_test_write(const std::string& path, std::string_view text);

// A fresh folder, removed with everything in it at the end of the scope.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const char* name) const { return path + "/" + name; }
};

// No diary open, count 0, no crossing pending, nothing over the threshold.
void diary_test_reset();
// A Gamma reading in the given language, below its threshold.
void diary_test_set_gamma(int language, double dose_rate, double stat_error);

// The poller as the recorder sees it: while running, a poll completes every
// 100 ms (session_flags.last_poll_ms); paused, none does. Starts running.
class CompletedPolls {
public:
    CompletedPolls();
    ~CompletedPolls();
    void pause();   // returns once no further poll will complete
    void resume();  // a poll completes at once, then every 100 ms
private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = true, done_ = false;
    std::thread thread_;
};

// The record rows of a diary text, in order, with their date and time cells
// checked for shape and replaced by "<td>D</td><td>T</td>". Fails the test
// (and returns what it has) when the text is not header, column row,
// description rows, whole record rows and one footer at the end.
std::vector<std::string> diary_test_rows(std::string_view text);
// The numbers of the record rows, in file order.
std::vector<int> diary_test_numbers(std::string_view text);
