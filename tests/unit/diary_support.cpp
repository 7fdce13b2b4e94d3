// Small file helpers and status set-ups of the diary tests.
#include "diary_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "link/device_status.h"
#include "link/poller.h"
#include "present/reading.h"

std::string diary_test_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void diary_test_write(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/diary-test-XXXXXX";
    // mkdtemp fills in the X's in place and returns the same buffer, so path has to copy it before
    // pattern goes.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

void diary_test_reset() {
    close_diary();
    {
        std::lock_guard<std::mutex> lock(diary_lock);
        diary_file.record_count = 0;
        diary_file.diary_path[0] = '\0';
    }
    reading.crossing_pending = 0;
    reading.over_threshold = 0;
    record_period_on = false;
    period_countdown = 0;
    // Only these recorder values are reset; diary_test_period_reads and the period text carry over
    // from the test before.
    diary_test_shown_count = -1;
    diary_test_write_failures = 0;
    diary_test_failed_number = 0;
    diary_test_failed_error = 0;
}

CompletedPolls::CompletedPolls() {
    session_flags.last_poll_ms.store(0);
    thread_ = std::thread([this] {
        // Held except while waiting, so each store of last_poll_ms happens under the mutex; this
        // is why no poll can complete once pause has returned.
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (running_) session_flags.last_poll_ms.store(poll_clock_ms(), std::memory_order_release);
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        }
    });
}

CompletedPolls::~CompletedPolls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    // Joined before the final store, or the thread could overwrite the 0 with a fresh time.
    thread_.join();
    session_flags.last_poll_ms.store(0);
}

void CompletedPolls::pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
}

void CompletedPolls::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    // Cuts the 100 ms wait short, so the loop stores a new time at once.
    changed_.notify_all();
}

void diary_test_set_gamma(int language, double dose_rate, double stat_error) {
    std::lock_guard<std::mutex> lock(status_lock);
    device_status.mode = 1;
    device_status.language = language;
    device_status.device_type = 9;
    device_status.dose_rate = dose_rate;
    device_status.stat_error = stat_error;
}

std::vector<std::string> diary_test_rows(std::string_view text) {
    std::vector<std::string> rows;
    EXPECT_TRUE(diary_text_is_diary(text)) << "no footer at the end";
    size_t at = text.find("</td></tr>\n");  // end of the column row
    EXPECT_NE(at, std::string_view::npos);
    // EXPECT_NE records the failure but goes on, so the return is needed as well; the same holds
    // for the checks below.
    if (at == std::string_view::npos) return rows;
    // 11 is the length of the text just found, newline included.
    at += 11;
    const size_t end = text.size() - DIARY_FOOTER_SIZE;
    static const std::regex stamp("<td>[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}</td><td>[0-9]{2}:[0-9]{2}:[0-9]{2}</td>");
    while (at < end) {
        // Cut off before the footer, so no search for a row's end can match inside it.
        std::string_view rest = text.substr(at, end - at);
        if (rest.starts_with("<tr><td colspan = \"7\"><p>")) {
            size_t close = rest.find("</p></td></tr>\n");
            EXPECT_NE(close, std::string_view::npos) << "broken description row";
            if (close == std::string_view::npos) return rows;
            at += close + 15;
            continue;
        }
        bool opener = rest.starts_with("<tr align = center>") || rest.starts_with("<tr style=\"color: #FF0000\">");
        size_t close = rest.find("</tr>");
        EXPECT_TRUE(opener && close != std::string_view::npos) << "broken row at " << at;
        if (!opener || close == std::string_view::npos) return rows;
        std::string row(rest.substr(0, close + 5));
        // Searching from 1 skips the row's own opener; a second one means a row was cut short and
        // another followed.
        EXPECT_EQ(row.find("<tr", 1), std::string::npos) << "two openers in one row: " << row;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(row, m, stamp)) << "no date and time in " << row;
        rows.push_back(std::regex_replace(row, stamp, "<td>D</td><td>T</td>",
                                          std::regex_constants::format_first_only));
        // 5 is the length of the closing tag; record rows follow each other with no newline
        // between them.
        at += close + 5;
    }
    return rows;
}

std::vector<int> diary_test_numbers(std::string_view text) {
    std::vector<int> numbers;
    for (const std::string& row : diary_test_rows(text)) {
        size_t cell = row.find("<td>");
        // The first cell holds the number; atoi stops at the tag that closes it.
        numbers.push_back(std::atoi(row.c_str() + cell + 4));
    }
    return numbers;
}
