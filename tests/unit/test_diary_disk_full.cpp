// A diary on a tiny, full file system (a 64 KiB tmpfs; needs root, skipped
// otherwise): failed and short appends leave a valid diary whose count says
// what it holds, and a new file that cannot be set up is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "diary/diary.h"
#include "diary_support.h"
#include "present/reading.h"

class DiskFull : public ::testing::Test {
protected:
    void SetUp() override {
        diary_test_reset();
        diary_test_set_gamma(1, 150, 12);
        if (mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        diary_test_reset();
        if (mounted) umount2(dir.path.c_str(), MNT_DETACH);
    }
    // Fills the file system to the last byte.
    void fill() {
        int fd = open(dir.file("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    static int count() {
        std::lock_guard<std::mutex> lock(diary_lock);
        return diary_file.record_count;
    }
    TempDir dir;
    bool mounted = false;
};

TEST_F(DiskFull, FailedAppendsLeaveAValidDiary) {
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), "instrument"), DIARY_OPENED);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(write_record_now(), 0);
    fill();
    // The diary's last page may still take a row or two; then appends fail,
    // some of them after writing part of the row.
    int failures = 0;
    for (int i = 0; i < 200 && failures < 5; ++i) {
        int before = count();
        int told = diary_test_write_failures;
        if (write_record_now() != 0) {
            ++failures;
            EXPECT_EQ(count(), before) << "a failed append does not count";
            EXPECT_EQ(diary_test_shown_count, before);
            // The front end is told which record and why.
            EXPECT_EQ(diary_test_write_failures, told + 1);
            EXPECT_EQ(diary_test_failed_number, before + 1);
            EXPECT_EQ(diary_test_failed_error, ENOSPC);
        } else {
            EXPECT_EQ(diary_test_write_failures, told);
        }
        std::string text = diary_test_read(path);
        std::vector<int> numbers = diary_test_numbers(text);
        ASSERT_EQ(static_cast<int>(numbers.size()), count()) << text;
        for (size_t n = 0; n < numbers.size(); ++n) ASSERT_EQ(numbers[n], static_cast<int>(n) + 1);
    }
    ASSERT_EQ(failures, 5) << "the file system never filled up";

    // A new diary cannot be set up on the full disk; the open one stays.
    std::string other = dir.file("other.html");
    DiaryOpenResult r = diary_open_chosen(other.c_str(), "instrument");
    EXPECT_TRUE(r == DIARY_CANNOT_WRITE || r == DIARY_CANNOT_OPEN) << r;
    EXPECT_EQ(diary_test_read(other), "");
    EXPECT_STREQ(diary_file.diary_path, path.c_str());
    // Another instrument: its description row cannot be added either.
    int held = count();
    std::string text = diary_test_read(path);
    EXPECT_EQ(diary_open_chosen(path.c_str(), std::string(3000, 'z').c_str()), DIARY_CANNOT_WRITE);
    EXPECT_EQ(diary_test_read(path), text);
    EXPECT_STREQ(diary_file.diary_path, path.c_str());
    EXPECT_TRUE(diary_file.diary_ready);

    // The recorder and a crossing tell of their failures the same way.
    int told = diary_test_write_failures;
    reading.crossing_pending = 1;
    record_on_crossing();
    EXPECT_EQ(diary_test_write_failures, told + 1);
    EXPECT_EQ(diary_test_failed_number, count() + 1);
    diary_test_set_period_text("1");
    CompletedPolls polls;  // the recorder writes only while polls complete
    std::thread recorder(recorder_main);
    set_record_period_on(true);
    for (int i = 0; i < 500 && diary_test_write_failures < told + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    set_record_period_on(false);
    diary_stop_recorder();
    recorder.join();
    EXPECT_GE(diary_test_write_failures, told + 2);
    EXPECT_EQ(diary_test_failed_error, ENOSPC);

    // Room again: numbering carries on from what the file holds.
    unlink(dir.file("filler").c_str());
    ASSERT_EQ(write_record_now(), 0);
    std::vector<int> numbers = diary_test_numbers(diary_test_read(path));
    ASSERT_EQ(static_cast<int>(numbers.size()), held + 1);
    EXPECT_EQ(numbers.back(), held + 1);
}
