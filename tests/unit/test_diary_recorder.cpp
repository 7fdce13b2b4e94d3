// The periodic recorder: when it writes, how it waits, what reloading the
// countdown and unticking do, and that it idles without spinning.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "diary/diary.h"
#include "diary_support.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        diary_test_reset();
        diary_test_set_gamma(1, 150, 12);
        path = dir.file("d.html");
        ASSERT_EQ(diary_open_chosen(path.c_str(), "instrument"), DIARY_OPENED);
        diary_test_set_period_text("60");
        thread = std::thread([] { recorder_main(); });
    }
    void TearDown() override {
        diary_stop_recorder();
        thread.join();
        diary_test_reset();
    }
    static int count() {
        std::lock_guard<std::mutex> lock(diary_lock);
        return diary_file.record_count;
    }
    // Waits for the count to reach n; false after `limit` (a generous cap
    // that only a broken recorder reaches).
    static bool wait_for_count(int n, std::chrono::milliseconds limit) {
        auto end = Clock::now() + limit;
        while (count() < n) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    TempDir dir;
    std::string path;
    std::thread thread;
};

TEST_F(Recorder, NoPeriodNoRecords) {
    for (const char* text : {"0", "", "abc"}) {
        diary_test_set_period_text(text);
        // Ticked only once the period is gone, or the recorder may still see "60".
        set_record_period_on(true);
        int reads = diary_test_period_reads;
        std::this_thread::sleep_for(600ms);
        EXPECT_GT(diary_test_period_reads, reads) << "the recorder keeps looking";
        EXPECT_EQ(count(), 0) << '"' << text << '"';
    }
    EXPECT_EQ(diary_test_numbers(diary_test_read(path)).size(), 0u);
}

TEST_F(Recorder, UntickedOrNoDiaryNoRecords) {
    diary_test_set_period_text("1");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count(), 0);
    close_diary();
    set_record_period_on(true);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count(), 0);
}

TEST_F(Recorder, AtOnceThenOncePerPeriod) {
    diary_test_set_period_text("2");
    set_record_period_on(true);
    ASSERT_TRUE(wait_for_count(1, 5000ms));
    auto first = Clock::now();
    EXPECT_EQ(diary_test_shown_count, 1);
    ASSERT_TRUE(wait_for_count(2, 10000ms));
    auto second = Clock::now();
    ASSERT_TRUE(wait_for_count(3, 10000ms));
    auto third = Clock::now();
    EXPECT_GE(second - first, 1900ms);
    EXPECT_GE(third - second, 1900ms);
    EXPECT_EQ(diary_test_numbers(diary_test_read(path)), (std::vector<int>{1, 2, 3}));
}

TEST_F(Recorder, ReloadingTheCountdownShortensTheWait) {
    diary_test_set_period_text("30");
    set_record_period_on(true);
    ASSERT_TRUE(wait_for_count(1, 5000ms));
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(count(), 1);
    diary_test_set_period_text("1");
    reload_countdown(1);
    // Without the reload the next record would be 30 s away.
    EXPECT_TRUE(wait_for_count(2, 8000ms));
}

TEST_F(Recorder, ReloadingWithZeroEndsTheWaitAndTheRecords) {
    diary_test_set_period_text("30");
    set_record_period_on(true);
    ASSERT_TRUE(wait_for_count(1, 5000ms));
    std::this_thread::sleep_for(300ms);
    int reads = diary_test_period_reads;
    diary_test_set_period_text("0");
    reload_countdown(0);
    std::this_thread::sleep_for(2000ms);
    EXPECT_GT(diary_test_period_reads, reads) << "the wait has ended";
    EXPECT_EQ(period_countdown, 0u);
    EXPECT_EQ(count(), 1);
}

TEST_F(Recorder, UntickingLetsTheWaitRunOut) {
    diary_test_set_period_text("2");
    set_record_period_on(true);
    ASSERT_TRUE(wait_for_count(1, 5000ms));
    set_record_period_on(false);
    int reads = diary_test_period_reads;
    std::this_thread::sleep_for(3500ms);
    EXPECT_GT(diary_test_period_reads, reads) << "the wait ran out and the recorder idles";
    EXPECT_EQ(count(), 1);
}

TEST_F(Recorder, IdleLoopDoesNotSpin) {
    int reads = diary_test_period_reads;
    std::this_thread::sleep_for(1000ms);
    int per_second = diary_test_period_reads - reads;
    std::printf("idle recorder: %d checks in one second\n", per_second);
    EXPECT_GE(per_second, 2);
    EXPECT_LE(per_second, 20);
}
