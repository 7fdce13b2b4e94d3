// Diary management on real files: setting up, counting, description rows,
// clearing, refusals (another program's diary among them), appends and the
// crossing trigger.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary_support.h"
#include "platform/diary_io.h"
#include "present/reading.h"

// Runs the diary's functions on files in a temporary directory and compares the results byte for
// byte. diary_open_chosen sets up a new diary or takes on an existing one, write_record_now puts
// the current reading in place of the footer and adds the footer again, and diary_clear_file
// starts the same file over. The state they share, diary_file and reading, is global, so the
// fixture resets it before and after a test. A refused choice must leave the diary that was open
// before, its count and its bytes as they were.
static const char* const kTitle = "Detection block VRX-660SE , number KT 1234 , produced 15/03/21 , firmware 2.05";
// The bytes are in Windows-1251, the charset the diary's header declares, so they go into the file
// unconverted.
static const char* const kTitleRu =
    "\xC1\xEB\xEE\xEA \xE4\xE5\xF2\xE5\xEA\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xFF VRX-660SE , "
    "\xED\xEE\xEC\xE5\xF0 \xCA\xD2 1234";

class DiaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        diary_test_reset();
        diary_test_set_gamma(1, 150, 12);
    }
    void TearDown() override { diary_test_reset(); }
    TempDir dir;
};

static std::string new_diary(int language, const char* title) {
    return format_header_block(language) + format_column_row(language) + format_description_row(title) +
           std::string(diary_footer());
}

TEST_F(DiaryFileTest, NewDiaryInEachLanguage) {
    struct { int language; const char* title; const char* name; } cases[] = {
        {1, kTitle, "en.html"}, {0, kTitleRu, "ru.html"}};
    for (auto& c : cases) {
        diary_test_set_gamma(c.language, 150, 12);
        std::string path = dir.file(c.name);
        // On the second pass the first diary is still open, so this also covers changing from one
        // diary to another.
        ASSERT_EQ(diary_open_chosen(path.c_str(), c.title), DIARY_OPENED);
        EXPECT_EQ(diary_test_read(path), new_diary(c.language, c.title)) << c.name;
        EXPECT_EQ(diary_file.record_count, 0);
        EXPECT_TRUE(diary_file.diary_ready);
        EXPECT_STREQ(diary_file.diary_path, path.c_str());
    }
    // The literal bytes, not only the format functions' own output.
    EXPECT_EQ(diary_test_read(dir.file("en.html")),
              "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
              "charset=windows-1251\">\n<title>Diary</title></head><body>\n<table border=\"1\">\n"
              "<tr><td>NN</td>\n<td>Date</td>\n<td>Time</td>\n<td>Mode</td>\n<td>Value</td>\n<td>Unit</td>\n"
              "<td>Disp.(%)</td></tr>\n<tr><td colspan = \"7\"><p>" + std::string(kTitle) +
              "</p></td></tr>\n</table></body></html>");
}

TEST_F(DiaryFileTest, AppendGrowsByTheRowAndEndsWithTheFooter) {
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    std::string before = diary_test_read(path);
    ASSERT_EQ(write_record_now(), 0);
    std::string after = diary_test_read(path);
    std::vector<std::string> rows = diary_test_rows(after);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "<tr align = center><td>1</td><td>D</td><td>T</td><td>Gamma</td><td> 150</td>"
                       "<td>\xB5Sv/h</td><td>12</td></tr>");
    size_t row_size = after.size() - before.size();
    // The mask puts one letter each for the date and the time, 2 in place of 18 characters, which
    // leaves 16. Equality also shows that nothing else, not even a line break, is added after the
    // row.
    EXPECT_EQ(row_size, rows[0].size() + 16);  // the real stamp is 16 bytes longer than the mask
    // 22 is the length of "</table></body></html>", 8 + 7 + 7. Everything in front of the old
    // footer must stay as it was.
    EXPECT_EQ(after.substr(0, before.size() - 22), before.substr(0, before.size() - 22));
    EXPECT_TRUE(after.ends_with("<td>12</td></tr></table></body></html>"));
    EXPECT_EQ(diary_file.record_count, 1);
    EXPECT_EQ(diary_test_shown_count, 1);
    // A red row, then one in the other language.
    reading.over_threshold = 1;
    diary_test_set_gamma(0, 5, 3);
    ASSERT_EQ(write_record_now(), 0);
    rows = diary_test_rows(diary_test_read(path));
    ASSERT_EQ(rows.size(), 2u);
    // A row takes the language set when it is written, while the headings keep the one the file
    // was created in.
    EXPECT_EQ(rows[1], "<tr style=\"color: #FF0000\"><td>2</td><td>D</td><td>T</td><td>\xC3\xE0\xEC\xEC\xE0</td>"
                       "<td>5.00</td><td>\xEC\xEA\xC7\xE2/\xF7</td><td>3</td></tr>");
}

TEST_F(DiaryFileTest, WithNoDiaryNothingIsWritten) {
    EXPECT_EQ(write_record_now(), 1);
    EXPECT_EQ(diary_test_shown_count, -1);
    EXPECT_EQ(diary_clear_file(kTitle), 1);
}

// A diary with 7 records, 3 red, and a description row between them.
static std::string seven_records(int language) {
    RecordValues v{};
    v.mode = 1;
    v.language = language;
    v.dose_rate = 20;
    // A fixed time, so that calling this again gives the same bytes to compare with.
    v.time = {2025, 1, 2, 3, 4, 5};
    std::string text = format_header_block(language) + format_column_row(language) + format_description_row("old");
    for (int i = 1; i <= 7; ++i) {
        // Records 3, 6 and 7 are red. A red row opens with a different tag from a normal one, so a
        // count that knows just one of the two forms comes out wrong.
        v.over_threshold = i % 3 == 0 || i == 7;
        text += format_record_row(i, v);
        // Records 5 to 7 follow this row, so finding the last description means looking past
        // records, not just at the end of the table.
        if (i == 4) text += format_description_row(kTitle);
    }
    return text + std::string(diary_footer());
}

TEST_F(DiaryFileTest, ExistingDiaryIsCountedAndNumberingContinues) {
    for (int language : {1, 0}) {
        diary_test_set_gamma(language, 150, 12);
        std::string path = dir.file(language ? "en.html" : "ru.html");
        diary_test_write(path, seven_records(language));
        ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
        // The count comes from the rows in the file, and the two description rows among them must
        // not be taken for records.
        EXPECT_EQ(diary_file.record_count, 7);
        EXPECT_EQ(diary_test_read(path), seven_records(language)) << "same title as the last row";
        ASSERT_EQ(write_record_now(), 0);
        EXPECT_EQ(diary_test_numbers(diary_test_read(path)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST_F(DiaryFileTest, ChoosingAgainAddsADescriptionOnlyWhenItDiffers) {
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    ASSERT_EQ(write_record_now(), 0);
    std::string once = diary_test_read(path);
    // The same instrument, chosen while the diary is open and after closing it.
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    EXPECT_EQ(diary_test_read(path), once);
    close_diary();
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    EXPECT_EQ(diary_test_read(path), once);
    EXPECT_EQ(diary_file.record_count, 1);
    // Another instrument, or the same in the other language: one row more.
    for (const char* other : {"VRX-220N , number 77 , produced 01/01/20 , firmware 1.0", kTitleRu}) {
        std::string before = diary_test_read(path);
        ASSERT_EQ(diary_open_chosen(path.c_str(), other), DIARY_OPENED);
        std::string after = diary_test_read(path);
        EXPECT_EQ(after, before.substr(0, before.size() - 22) + format_description_row(other) +
                             "</table></body></html>");
        ASSERT_EQ(diary_open_chosen(path.c_str(), other), DIARY_OPENED);
        EXPECT_EQ(diary_test_read(path), after);
    }
    ASSERT_EQ(write_record_now(), 0);
    // Description rows take no number: with three of them in the file the records are still 1 and
    // 2.
    EXPECT_EQ(diary_test_numbers(diary_test_read(path)), (std::vector<int>{1, 2}));
}

TEST_F(DiaryFileTest, MarkupInTheTitleRoundTripsEscaped) {
    const char* title = "VRX<b> & \"co\" , number 5 , firmware 2<3";
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), title), DIARY_OPENED);
    std::string text = diary_test_read(path);
    EXPECT_NE(text.find("<p>VRX&lt;b&gt; &amp; &quot;co&quot; , number 5 , firmware 2&lt;3</p>"), std::string::npos);
    EXPECT_EQ(text.find("<b>"), std::string::npos);
    close_diary();
    // The file holds the escaped title and the caller passes the raw one. They must be brought to
    // the same form before comparing, or each reopening would add the row again.
    ASSERT_EQ(diary_open_chosen(path.c_str(), title), DIARY_OPENED);
    EXPECT_EQ(diary_test_read(path), text);
}

TEST_F(DiaryFileTest, ClearingReheadsInTheCurrentLanguage) {
    std::string path = dir.file("d.html");
    diary_test_write(path, seven_records(0));
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    diary_test_set_gamma(1, 150, 12);
    // The language was changed after the opening, so the headings must come from the current
    // setting and not from the file, while the title is taken as passed, Russian here.
    ASSERT_EQ(diary_clear_file(kTitleRu), 0);
    EXPECT_EQ(diary_test_read(path), new_diary(1, kTitleRu));
    EXPECT_EQ(diary_file.record_count, 0);
    EXPECT_TRUE(diary_file.diary_ready);
    EXPECT_STREQ(diary_file.diary_path, path.c_str());
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(diary_test_numbers(diary_test_read(path)), std::vector<int>{1});
}

TEST_F(DiaryFileTest, RefusedChoicesChangeNothing) {
    std::string previous = dir.file("previous.html");
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    ASSERT_EQ(write_record_now(), 0);
    std::string diary = diary_test_read(previous);
    // The line breaks in and after the footer mean the file no longer ends with the exact 22 bytes
    // that a new row would replace.
    std::string edited = diary.substr(0, diary.size() - 22) + "</table>\n</body></html>\n";
    mkdir(dir.file("folder.html").c_str(), 0755);
    // A null content means no file is written: the first name is a directory and the second lies
    // in a directory that does not exist. The last entry ends with the right footer and is still
    // refused, so the footer alone does not make a diary.
    struct { const char* name; const char* content; DiaryOpenResult result; } cases[] = {
        {"folder.html", nullptr, DIARY_CANNOT_OPEN},
        {"missing/d.html", nullptr, DIARY_CANNOT_OPEN},
        {"page.html", "<html><head><title>Page</title></head><body><p>Hello</p></body></html>\n", DIARY_NOT_A_DIARY},
        {"footerless.html", "", DIARY_NOT_A_DIARY},
        {"edited.html", edited.c_str(), DIARY_NOT_A_DIARY},
        {"tables.html", "<table><tr><td>1</td></tr></table><p>x</p></table></body></html>", DIARY_NOT_A_DIARY},
    };
    std::string footerless = diary.substr(0, diary.size() - 22);
    // Filled in by position, so the index has to follow if the entries of the table are moved.
    cases[3].content = footerless.c_str();
    for (auto& c : cases) {
        std::string path = dir.file(c.name);
        if (c.content) diary_test_write(path, c.content);
        // The title differs from those in the files, so a wrongly accepted file would gain a
        // description row and fail the comparison below.
        EXPECT_EQ(diary_open_chosen(path.c_str(), "another"), c.result) << c.name;
        if (c.content) {
            EXPECT_EQ(diary_test_read(path), c.content) << c.name;
        }
        EXPECT_STREQ(diary_file.diary_path, previous.c_str()) << c.name;
        EXPECT_TRUE(diary_file.diary_ready) << c.name;
        EXPECT_EQ(diary_file.record_count, 1) << c.name;
    }
    EXPECT_EQ(diary_test_read(previous), diary);
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(diary_test_numbers(diary_test_read(previous)), (std::vector<int>{1, 2}));
    // Too long a path for the diary's 260-character field.
    std::string long_path = dir.path + "/" + std::string(300, 'a');
    EXPECT_EQ(diary_open_chosen(long_path.c_str(), kTitle), DIARY_CANNOT_OPEN);
}

// What another program does with the diary it holds: an exclusive flock of
// an open file of its own.
static int hold_as_another_program(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    // flock belongs to the open file, not to the process, so a second open here conflicts just as
    // one in another program would. LOCK_NB gives a refusal at once in place of a wait.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(DiaryFileTest, AnotherProgramsDiaryIsRefused) {
    std::string path = dir.file("d.html");
    std::string previous = dir.file("previous.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    ASSERT_EQ(write_record_now(), 0);
    close_diary();
    std::string text = diary_test_read(path);

    int held = hold_as_another_program(path);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(plat::diary_io_in_use(path.c_str()));
    EXPECT_EQ(diary_open_chosen(path.c_str(), "another instrument"), DIARY_IN_USE);
    EXPECT_EQ(diary_file.file, plat::NO_DIARY_FILE);
    // With a diary open, that one stays.
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    EXPECT_EQ(diary_open_chosen(path.c_str(), "another instrument"), DIARY_IN_USE);
    EXPECT_STREQ(diary_file.diary_path, previous.c_str());
    EXPECT_TRUE(diary_file.diary_ready);
    EXPECT_EQ(diary_test_read(path), text);
    close(held);
    EXPECT_FALSE(plat::diary_io_in_use(path.c_str()));

    // Open here: held for as long as it is open, also when chosen again.
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    EXPECT_TRUE(plat::diary_io_in_use(path.c_str()));
    EXPECT_LT(hold_as_another_program(path), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // A fresh open of the same file would meet the diary's own lock, so choosing it again must not
    // end in DIARY_IN_USE, nor leave the file unlocked.
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    EXPECT_LT(hold_as_another_program(path), 0);
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(diary_test_numbers(diary_test_read(path)), (std::vector<int>{1, 2}));
    close_diary();
    held = hold_as_another_program(path);
    EXPECT_GE(held, 0) << "let go when closed";
    close(held);
    EXPECT_FALSE(plat::diary_io_in_use(dir.file("missing.html").c_str()));
}

// A FIFO or a device is no diary: refused at the open, nothing waited on or
// written there.
TEST_F(DiaryFileTest, NothingButARegularFile) {
    std::string fifo = dir.file("fifo.html");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO that has no partner at the other end blocks by default; SIGALRM would then
    // kill the test program.
    alarm(10);  // a wait on the FIFO ends the test as a failure
    EXPECT_EQ(diary_open_chosen(fifo.c_str(), kTitle), DIARY_CANNOT_OPEN);
    EXPECT_EQ(diary_open_chosen("/dev/null", kTitle), DIARY_CANNOT_OPEN);
    // Cancelled, or the signal would strike a later test.
    alarm(0);
    EXPECT_EQ(diary_file.file, plat::NO_DIARY_FILE);
    EXPECT_EQ(plat::diary_io_open(fifo.c_str()), plat::NO_DIARY_FILE);
    EXPECT_EQ(plat::diary_io_open_existing("/dev/null"), plat::NO_DIARY_FILE);
}

TEST_F(DiaryFileTest, RefusalTexts) {
    for (DiaryOpenResult r :
         {DIARY_CANNOT_OPEN, DIARY_CANNOT_READ, DIARY_NOT_A_DIARY, DIARY_CANNOT_WRITE, DIARY_IN_USE}) {
        std::string en = diary_refusal_text(r, 1), ru = diary_refusal_text(r, 0);
        EXPECT_FALSE(en.empty());
        EXPECT_NE(en, ru);
        // A language other than 0 and 1 gets the English text.
        EXPECT_EQ(en, diary_refusal_text(r, 5));
        // char may be signed, which would make these bytes negative and the comparison false
        // without the cast.
        EXPECT_TRUE(static_cast<unsigned char>(ru[0]) >= 0xC0) << "Russian in Windows-1251";
    }
    EXPECT_STREQ(diary_refusal_text(DIARY_NOT_A_DIARY, 1), "Not a diary file");
    EXPECT_STREQ(diary_refusal_text(DIARY_IN_USE, 1), "the diary is in use by another program");
    EXPECT_STREQ(diary_refusal_text(DIARY_NOT_A_DIARY, 0), "\xDD\xF2\xEE \xED\xE5 \xF4\xE0\xE9\xEB \xE6\xF3\xF0\xED\xE0\xEB\xE0");
}

TEST_F(DiaryFileTest, CrossingIsWrittenOnceADiaryIsOpen) {
    reading.crossing_pending = 1;
    reading.over_threshold = 1;
    record_on_crossing();
    // The flag is kept so that the crossing is not lost: it becomes the first record once a diary
    // is open.
    EXPECT_EQ(reading.crossing_pending, 1) << "no diary: stays pending";
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    record_on_crossing();
    EXPECT_EQ(reading.crossing_pending, 0);
    record_on_crossing();  // nothing pending: nothing written
    // Back below the threshold: a normal row.
    reading.over_threshold = 0;
    // A crossing downwards is recorded too. The colour follows over_threshold at the time of
    // writing, so this row is normal and the first one red.
    reading.crossing_pending = 1;
    record_on_crossing();
    std::vector<std::string> rows = diary_test_rows(diary_test_read(path));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].starts_with("<tr style=\"color: #FF0000\"><td>1</td>"));
    EXPECT_TRUE(rows[1].starts_with("<tr align = center><td>2</td>"));
    EXPECT_EQ(diary_test_shown_count, 2);
}

TEST_F(DiaryFileTest, ClosedDiaryTakesNoRecords) {
    std::string path = dir.file("d.html");
    ASSERT_EQ(diary_open_chosen(path.c_str(), kTitle), DIARY_OPENED);
    close_diary();
    EXPECT_FALSE(diary_file.diary_ready);
    std::string text = diary_test_read(path);
    // Two ways of writing are tried, a record on request and a crossing; neither may reach the
    // file after the close.
    EXPECT_EQ(write_record_now(), 1);
    reading.crossing_pending = 1;
    record_on_crossing();
    EXPECT_EQ(diary_test_read(path), text);
}
