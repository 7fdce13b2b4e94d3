// The periodic recorder: when it writes, how it waits, what reloading the
// countdown and unticking do, that it idles without looking, what wakes it,
// and that it writes no record of a status older than a tick.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "diary/diary.h"
#include "diary_support.h"
#include "link/poller.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        diary_test_reset();
        diary_test_set_gamma(1, 150, 12);
        path = dir.file("d.html");
        chosen_path = path;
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
    // Waits until the recorder has stopped looking at the period (none for
    // 150 ms); false after a cap that only a recorder that never rests reaches.
    static bool wait_settled() {
        auto end = Clock::now() + 5000ms;
        for (;;) {
            int reads = diary_test_period_reads;
            std::this_thread::sleep_for(150ms);
            if (diary_test_period_reads == reads) return true;
            if (Clock::now() > end) return false;
        }
    }
    template <class Event>
    static void expect_one_look_one_record(Event event) {
        ASSERT_TRUE(wait_settled());
        int reads = diary_test_period_reads;
        ASSERT_EQ(count(), 0);
        event();
        ASSERT_TRUE(wait_for_count(1, 5000ms));
        // The record's countdown has begun: no further look for seconds.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(diary_test_period_reads - reads, 1);
        EXPECT_EQ(diary_test_numbers(diary_test_read(chosen_path)), std::vector<int>{1});
    }
    TempDir dir;
    std::string path;
    static std::string chosen_path;
    CompletedPolls polls;
    std::thread thread;
};
std::string Recorder::chosen_path;

TEST_F(Recorder, NoPeriodNoRecords) {
    for (const char* text : {"0", "", "abc"}) {
        diary_test_set_period_text(text);
        ASSERT_TRUE(wait_settled());
        int reads = diary_test_period_reads;
        // Ticked only once the period is gone, or the recorder may still see "60".
        set_record_period_on(true);
        std::this_thread::sleep_for(600ms);
        EXPECT_EQ(diary_test_period_reads, reads + 1) << "the box made the recorder look once";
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

// An idle recorder does not look on its own: over a second its period reads
// stay where they were, whichever way it is idle.
TEST_F(Recorder, IdleCostsNoWakeups) {
    struct Case {
        const char* what;
        void (*enter)();
    };
    const Case cases[] = {
        {"box clear, diary ready", [] {}},
        {"box ticked, period 0", [] { diary_test_set_period_text("0"); set_record_period_on(true); }},
        {"box ticked, no period", [] { diary_test_set_period_text("abc"); reload_countdown(0); }},
        {"box ticked, no diary", [] { diary_test_set_period_text("60"); close_diary(); reload_countdown(60); }},
    };
    for (const Case& c : cases) {
        c.enter();
        ASSERT_TRUE(wait_settled()) << c.what;
        int reads = diary_test_period_reads;
        std::this_thread::sleep_for(1000ms);
        int looks = diary_test_period_reads - reads;
        std::printf("idle recorder, %s: %d looks in one second\n", c.what, looks);
        EXPECT_EQ(looks, 0) << c.what;
        EXPECT_EQ(count(), 0) << c.what;
    }
}

// From idle, each thing that can start the records wakes the recorder: one
// look, and that look writes the first record.
TEST_F(Recorder, TickingTheBoxWakesIt) {
    expect_one_look_one_record([] { set_record_period_on(true); });
}

TEST_F(Recorder, ChoosingADiaryWakesIt) {
    close_diary();
    set_record_period_on(true);
    expect_one_look_one_record([] { ASSERT_EQ(diary_open_chosen(chosen_path.c_str(), "instrument"), DIARY_OPENED); });
}

TEST_F(Recorder, LeavingThePeriodEditWakesIt) {
    diary_test_set_period_text("0");
    set_record_period_on(true);
    expect_one_look_one_record([] {
        diary_test_set_period_text("5");
        reload_countdown(5);
    });
}

// A periodic record carries the status of a poll that ended at most one tick
// before it. One that falls due while the last poll is older waits for the
// next completed poll, not for a period.
TEST_F(Recorder, NoRecordFromAStatusOlderThanATick) {
    polls.pause();
    session_flags.last_poll_ms = poll_clock_ms() - 2 * STATUS_FRESH_MS;
    diary_test_set_period_text("1");
    set_record_period_on(true);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(count(), 0) << "a record of a status two ticks old";
    auto resumed = Clock::now();
    polls.resume();
    ASSERT_TRUE(wait_for_count(1, 5000ms));
    EXPECT_LT(Clock::now() - resumed, 600ms) << "the due record waited for more than the next poll";
}

// Polls that stop completing (a failed or hanging exchange) stop the
// records one tick after the last of them; they go on when polls do.
TEST_F(Recorder, RecordsStopATickAfterTheLastPoll) {
    diary_test_set_period_text("1");
    set_record_period_on(true);
    ASSERT_TRUE(wait_for_count(2, 5000ms));
    polls.pause();
    int64_t last = session_flags.last_poll_ms.load();
    // Up to a tick after the last poll a record may still carry its status;
    // one that passed that look is whole once the count can be taken.
    while (poll_clock_ms() <= last + STATUS_FRESH_MS + 20) std::this_thread::sleep_for(5ms);
    int at_tick = count();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(count(), at_tick) << "records of a status more than a tick old";
    polls.resume();
    EXPECT_TRUE(wait_for_count(at_tick + 1, 2000ms)) << "the records go on with the polls";
    std::vector<int> numbers = diary_test_numbers(diary_test_read(path));
    EXPECT_EQ(numbers.size(), static_cast<size_t>(count()));
}

// A record waiting for a fresh status is given up when the box is cleared,
// and the stop (here the fixture's) ends the wait.
TEST_F(Recorder, UntickingOrStoppingEndsTheWaitForAFreshStatus) {
    polls.pause();
    session_flags.last_poll_ms = 0;  // no poll completed yet
    diary_test_set_period_text("1");
    set_record_period_on(true);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(), 0);
    set_record_period_on(false);
    polls.resume();
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(count(), 0) << "the box was cleared while the record waited";
    polls.pause();
    session_flags.last_poll_ms = 0;
    set_record_period_on(true);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(), 0);
}
