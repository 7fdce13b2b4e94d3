// The diary's Win32 file calls under Wine, on real files: share mode, set-up
// and appends, choosing the open diary again, refusals with the previous
// diary kept, clearing, truncation.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "events_recording.h"
#include "link/device_status.h"
#include "platform/diary_io.h"
#include "present/reading.h"

namespace fs = std::filesystem;

static const char* const kTitle = "Detection block VRX-660SE , number KT 1234 , produced 15/03/21 , firmware 2.05";

// Returns the file's bytes, or the text "<cannot open>" on failure, so that a failed open shows up
// in a comparison instead of passing for an empty file. The final resize cuts the result to what
// ReadFile delivered; a read that delivers nothing gives an empty string.
static std::string slurp(const fs::path& p) {
    // Share read and write: the diary is held open for writing meanwhile.
    HANDLE h = CreateFileA(p.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string text(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    if (!text.empty()) ReadFile(h, text.data(), DWORD(text.size()), &got, nullptr);
    CloseHandle(h);
    text.resize(got);
    return text;
}

// The file as diary_io_read_at gives it, from offset 0 to its size.
static int read_whole(intptr_t f, std::string* text) {
    // Returns 0 on success and 1 when the size cannot be had. An empty file succeeds without a
    // read call, so the check after truncating to 0 does not depend on how a zero-length read
    // behaves.
    uint64_t size = 0;
    if (plat::diary_io_size(f, &size) != 0) return 1;
    text->assign(size, '\0');
    return size == 0 ? 0 : plat::diary_io_read_at(f, 0, text->data(), text->size());
}

// Binary mode keeps line ends as given, so sizes and offsets match the string. The stream closes
// on return, which leaves the file free for the share modes the tests set up next.
static void put(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

// The diary and the device status are globals that outlive a test, so each test starts from a
// closed diary, a zero record count, a known reading and a folder of its own.
class DiaryWin : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // Process id plus test name keeps runs going on at the same time, and tests within one
        // run, out of each other's files.
        dir = fs::path(base) / ("diary-" + std::to_string(GetCurrentProcessId()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        close_diary();
        diary_file.record_count = 0;
        // Held to the end of SetUp, so the four fields change together under the lock. Their
        // values come back in the record row that NewDiaryAppendsAndChoosingItAgain expects:
        // Gamma, 150 and 12.
        std::lock_guard<std::mutex> lock(status_lock);
        device_status.mode = 1;
        device_status.language = 1;
        device_status.dose_rate = 150;
        device_status.stat_error = 12;
    }
    void TearDown() override {
        // Close first: Windows will not delete a file that is held open without delete sharing.
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        close_diary();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const char* name) { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(DiaryWin, OpenIsSharedForReadingOnly) {
    std::string p = path("d.html");
    intptr_t f = plat::diary_io_open(p.c_str());
    ASSERT_NE(f, plat::NO_DIARY_FILE);
    // The last error is a second result of diary_io_open: 0 for a created file,
    // ERROR_ALREADY_EXISTS for one that was there. Read it before another Win32 call can replace
    // it.
    EXPECT_EQ(GetLastError(), 0u) << "a missing file is created";
    HANDLE reader = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "a viewer may read it";
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    // This open offers full sharing itself, so only the share mode of the diary's own handle can
    // refuse it.
    HANDLE writer = CreateFileA(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "nobody else may write it";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    plat::diary_io_close(f);
}

TEST_F(DiaryWin, SizeSeekWriteTruncateRead) {
    std::string p = path("f.bin");
    put(p, "existing");
    intptr_t f = plat::diary_io_open(p.c_str());
    ASSERT_NE(f, plat::NO_DIARY_FILE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "an existing file is opened unchanged";
    uint64_t size = 0;
    ASSERT_EQ(plat::diary_io_size(f, &size), 0);
    EXPECT_EQ(size, 8u);
    // Writing 12 bytes at offset 3 keeps "exi", replaces the other five bytes and extends the file
    // from 8 to 15.
    ASSERT_EQ(plat::diary_io_seek(f, 3), 0);
    ASSERT_EQ(plat::diary_io_write(f, "IST-and-more", 12), 0);
    std::string text;
    ASSERT_EQ(read_whole(f, &text), 0);
    EXPECT_EQ(text, "exiIST-and-more");
    char part[4] = {};
    // Offset 6 is the first dash. Three bytes are read into a zeroed array of four, so the last
    // one still ends the string.
    ASSERT_EQ(plat::diary_io_read_at(f, 6, part, 3), 0);
    EXPECT_EQ(std::string(part), "-an");
    // 13 + 3 = 16 is one more than the 15 bytes in the file; a partial read counts as failure.
    EXPECT_EQ(plat::diary_io_read_at(f, 13, part, 3), 1) << "past the end: not every byte";
    ASSERT_EQ(plat::diary_io_truncate(f, 6), 0);
    // No seek comes before this write, although reads at other offsets did: truncation itself must
    // set the position to 6, or the mark would not follow "exiIST".
    ASSERT_EQ(plat::diary_io_write(f, "!", 1), 0) << "the position is left at the new end";
    ASSERT_EQ(read_whole(f, &text), 0);
    EXPECT_EQ(text, "exiIST!");
    ASSERT_EQ(plat::diary_io_truncate(f, 0), 0);
    ASSERT_EQ(read_whole(f, &text), 0);
    EXPECT_EQ(text, "");
    plat::diary_io_close(f);
    EXPECT_EQ(plat::diary_io_open(dir.string().c_str()), plat::NO_DIARY_FILE) << "a folder";
}

TEST_F(DiaryWin, NewDiaryAppendsAndChoosingItAgain) {
    std::string p = path("d.html");
    ASSERT_EQ(diary_open_chosen(p.c_str(), kTitle), DIARY_OPENED);
    std::string fresh = format_header_block(1) + format_column_row(1) + format_description_row(kTitle) +
                        std::string(diary_footer());
    EXPECT_EQ(slurp(p), fresh);
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(diary_test_shown_count, 1);
    std::string one = slurp(p);
    // The micro sign is the single byte B5, as in Windows-1251, not a UTF-8 pair.
    EXPECT_TRUE(one.ends_with("<td>Gamma</td><td> 150</td><td>\xB5Sv/h</td><td>12</td></tr></table></body></html>"));
    // 22 is the length of the closing table, body and html tags (8 + 7 + 7). All before them must
    // stay as it was: the record takes the footer's place and the footer follows it again.
    EXPECT_EQ(one.substr(0, fresh.size() - 22), fresh.substr(0, fresh.size() - 22));
    // The open diary itself, chosen again: it is held open without write
    // sharing, so the choice has to let go of it first.
    ASSERT_EQ(diary_open_chosen(p.c_str(), kTitle), DIARY_OPENED);
    EXPECT_EQ(slurp(p), one);
    EXPECT_EQ(diary_file.record_count, 1);
    // The count of 1 survived the second choice, so this record is numbered 2 instead of starting
    // over.
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(count_record_rows(slurp(p)), 2);
    EXPECT_NE(slurp(p).find("<td>2</td>"), std::string::npos);
}

TEST_F(DiaryWin, RefusalsKeepThePreviousDiary) {
    std::string previous = path("previous.html");
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    ASSERT_EQ(write_record_now(), 0);
    std::string before = slurp(previous);

    std::string page = path("page.html");
    put(page, "<html><body><p>not a diary</p></body></html>");
    EXPECT_EQ(diary_open_chosen(page.c_str(), "x"), DIARY_NOT_A_DIARY);
    EXPECT_EQ(slurp(page), "<html><body><p>not a diary</p></body></html>");

    EXPECT_EQ(diary_open_chosen(dir.string().c_str(), "x"), DIARY_CANNOT_OPEN);

    // Held by another program without write sharing: this also takes the
    // path that lets go of the open diary and has to take it back.
    std::string locked = path("locked.html");
    // The content is that of a real diary, so the refusal can only come from the holder's share
    // mode, not from a failed format check.
    put(locked, before);
    HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(diary_open_chosen(locked.c_str(), "x"), DIARY_CANNOT_OPEN);
    CloseHandle(holder);

    EXPECT_STREQ(diary_file.diary_path, previous.c_str());
    EXPECT_TRUE(diary_file.diary_ready);
    EXPECT_EQ(slurp(previous), before);
    // The kept diary must still work, not just look open: this record lands in the previous file
    // as its second row.
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(count_record_rows(slurp(previous)), 2);
    // Path and ready flag could survive without a handle; the refused writer shows that the file
    // itself is held again.
    HANDLE writer = CreateFileA(previous.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "still held as the open diary";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

// A file of a terabyte's size whose tail is no footer is refused at once,
// nothing is written into it, and the previous diary goes on.
TEST_F(DiaryWin, ASparseTerabyteIsRefusedAtOnce) {
    std::string previous = path("previous.html");
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    std::string huge = path("huge.html");
    HANDLE h = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = 1ll << 40;
    // Moving the end of file sets the size without the test writing any data. Where the file
    // system refuses, the test is skipped, and TearDown still removes the file.
    bool sized = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    // The handle shares nothing, so it must be closed before the choice below, which would
    // otherwise fail at opening and never get to look at the tail.
    CloseHandle(h);
    if (!sized) GTEST_SKIP() << "no terabyte file here";
    EXPECT_EQ(diary_open_chosen(huge.c_str(), kTitle), DIARY_NOT_A_DIARY);
    EXPECT_EQ(fs::file_size(huge), uint64_t(1) << 40);
    EXPECT_STREQ(diary_file.diary_path, previous.c_str());
    EXPECT_EQ(write_record_now(), 0);
    fs::remove(huge);
}

TEST_F(DiaryWin, ClearingAndClosing) {
    std::string p = path("d.html");
    ASSERT_EQ(diary_open_chosen(p.c_str(), kTitle), DIARY_OPENED);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(write_record_now(), 0);
    {
        // The inner block gives the lock back before the diary calls: std::mutex is not recursive,
        // so a call taking status_lock on this thread would hang.
        std::lock_guard<std::mutex> lock(status_lock);
        device_status.language = 0;
    }
    // Language and title both differ from those the diary was opened with, so the comparison shows
    // that clearing builds the head anew from the current ones.
    ASSERT_EQ(diary_clear_file("other"), 0);
    EXPECT_EQ(slurp(p), format_header_block(0) + format_column_row(0) + format_description_row("other") +
                            std::string(diary_footer()));
    // Three records came before; after clearing, numbering starts at 1 again.
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_NE(slurp(p).find("<td>1</td>"), std::string::npos);
    close_diary();
    // Share mode 0 succeeds only when no other handle with read or write access is open, so this
    // proves the diary's handle is gone.
    HANDLE writer = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "closed: free for others";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    // With no diary open, a record is refused with 1.
    EXPECT_EQ(write_record_now(), 1);
}
