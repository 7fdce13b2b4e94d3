// All three triggers at once: the Write button and crossings on the UI
// thread, the recorder on its own, while the poller rewrites the status.
// Every row must be whole, numbered in sequence, made of one status block,
// with one footer at the end. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "diary/diary.h"
#include "diary_support.h"
#include "link/device_status.h"
#include "present/reading.h"

TEST(DiaryThreads, ThreeTriggersAtOnce) {
    diary_test_reset();
    diary_test_set_gamma(1, 100, 100);
    TempDir dir;
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), "instrument"), DIARY_OPENED);

    diary_test_set_period_text("1");
    set_record_period_on(true);
    CompletedPolls polls;  // the recorder writes only while polls complete
    std::thread recorder([] { recorder_main(); });

    // The poller: each block carries the same number as dose rate and error,
    // so a row mixing two blocks shows two different numbers.
    std::atomic<bool> done{false};
    std::thread poller([&] {
        for (int k = 0; !done; k = (k + 1) % 900) {
            std::lock_guard<std::mutex> lock(status_lock);
            device_status.language = k % 2;
            device_status.dose_rate = 100 + k;
            device_status.stat_error = 100 + k;
        }
    });

    const int rounds = 400;
    int recorder_rows_seen = 0;
    for (int i = 0; i < rounds || recorder_rows_seen < 3; ++i) {
        reading.over_threshold = i % 2;
        reading.crossing_pending = 1;
        record_on_crossing();
        write_record_now();
        // The session's thread's own two records per round; anything beyond is the recorder's.
        std::lock_guard<std::mutex> lock(diary_lock);
        recorder_rows_seen = diary_file.record_count - 2 * (i + 1);
        // Enough rounds done: keep going gently until the recorder has written.
        if (i >= rounds) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    diary_stop_recorder();
    recorder.join();
    done = true;
    poller.join();
    set_record_period_on(false);

    std::string text = diary_test_read(path);
    std::vector<int> numbers = diary_test_numbers(text);
    std::printf("%zu rows, %d of them by the recorder\n", numbers.size(), recorder_rows_seen);
    ASSERT_GE(numbers.size(), 2u * rounds + 3);
    for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<int>(i) + 1);
    EXPECT_EQ(static_cast<int>(numbers.size()), diary_file.record_count);
    EXPECT_EQ(count_record_rows(text), diary_file.record_count);
    EXPECT_EQ(text.find("</table>"), text.size() - 22);

    static const std::regex cells("<td>(Gamma|\xC3\xE0\xEC\xEC\xE0)</td><td> ?([0-9]+)</td><td>[^<]*</td><td>([0-9]+)</td></tr>$");
    for (const std::string& row : diary_test_rows(text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row, m, cells)) << row;
        EXPECT_EQ(m[2].str(), m[3].str()) << "two status blocks in one row: " << row;
        EXPECT_EQ(m[1].str() == "Gamma", row.find("\xB5Sv/h") != std::string::npos) << "mixed languages: " << row;
    }
    diary_test_reset();
}
