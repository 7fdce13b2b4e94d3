// The streaming diary scan against the whole-text rules (diary_text_is_diary,
// count_record_rows, the first table end, the last description) on a table
// of texts at every block size from one byte up, its read errors, and the
// chosen-file refusals it serves: a sparse 1 TB file, an unreadable one, and
// a previous diary that cannot be taken back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"
#include "diary_big.h"
#include "diary_support.h"

static const char* const kTitle = "Detection block VRX-660SE , number KT 1234";

// The whole-text rule for the last description, as the program applied it
// before the scan: the text after the last "<p>" up to the next "<".
struct WholeText {
    bool has_description;
    std::string last_description;
};
static WholeText whole_text_description(std::string_view text) {
    size_t p = text.rfind("<p>");
    if (p == std::string_view::npos) return {false, ""};
    size_t from = p + 3;
    size_t to = text.find('<', from);
    if (to == std::string_view::npos) to = text.size();
    return {true, std::string(text.substr(from, to - from))};
}

struct Memory {
    std::string_view text;
    uint64_t fail_at;    // a read touching this offset fails (UINT64_MAX: none)
    std::vector<std::pair<uint64_t, size_t>> reads;
};
static int memory_read(void* ctx, uint64_t offset, void* buf, size_t len) {
    auto* m = static_cast<Memory*>(ctx);
    m->reads.push_back({offset, len});
    if (offset + len > m->text.size()) return 1;
    if (m->fail_at >= offset && m->fail_at < offset + len) return 1;
    std::memcpy(buf, m->text.data() + offset, len);
    return 0;
}

static std::string diary_text(int rows, const char* title) {
    std::string text = format_header_block(1) + format_column_row(1) + format_description_row(title);
    for (int i = 1; i <= rows; ++i) text += diary_big_row(i, i % 3 == 0);
    return text + std::string(diary_footer());
}

static void expect_agrees(const std::string& name, std::string_view text, size_t block) {
    Memory m{text, UINT64_MAX, {}};
    DiaryScanResult r;
    ASSERT_EQ(diary_scan_blocks(memory_read, &m, text.size(), block, &r), 0) << name << " block " << block;
    EXPECT_EQ(r.size, text.size());
    if (text.empty()) {
        EXPECT_EQ(r.verdict, DIARY_SCAN_EMPTY) << name;
        EXPECT_TRUE(m.reads.empty()) << name;
        return;
    }
    if (!diary_text_is_diary(text)) {
        EXPECT_EQ(r.verdict, DIARY_SCAN_NOT_A_DIARY) << name << " block " << block;
        return;
    }
    ASSERT_EQ(r.verdict, DIARY_SCAN_DIARY) << name << " block " << block;
    EXPECT_EQ(r.record_count, count_record_rows(text)) << name << " block " << block;
    EXPECT_EQ(r.table_end, text.find("</table>")) << name << " block " << block;
    WholeText w = whole_text_description(text);
    EXPECT_EQ(r.has_description, w.has_description) << name << " block " << block;
    if (w.last_description.size() <= DIARY_SCAN_DESCRIPTION_MAX) {
        EXPECT_FALSE(r.description_cut) << name;
        EXPECT_EQ(r.last_description, w.last_description) << name << " block " << block;
        EXPECT_TRUE(diary_scan_description_matches(r, w.last_description) == w.has_description) << name;
    } else {
        EXPECT_TRUE(r.description_cut) << name;
        EXPECT_EQ(r.last_description, w.last_description.substr(0, DIARY_SCAN_DESCRIPTION_MAX)) << name;
        EXPECT_FALSE(diary_scan_description_matches(r, w.last_description)) << name;
    }
    for (auto& [offset, len] : m.reads) EXPECT_LE(len, block < 22 ? 22 : block) << name;
}

TEST(DiaryScan, AgreesWithTheWholeTextRulesAtEveryBlockSize) {
    const std::string footer(diary_footer());
    const std::string diary = diary_text(9, kTitle);
    const std::string head = format_header_block(0) + format_column_row(0);
    const std::string long_title(DIARY_SCAN_DESCRIPTION_MAX + 5, 'w');
    struct { const char* name; std::string text; } cases[] = {
        {"empty", ""},
        {"footer only", footer},
        {"footer cut short", footer.substr(1)},
        {"new diary", head + format_description_row(kTitle) + footer},
        {"no description", head + diary_big_row(1, false) + footer},
        {"rows of both colours", diary},
        {"two descriptions, the last differs",
         diary.substr(0, diary.size() - 22) + format_description_row("second <b> & \"co\"") + footer},
        {"description right before the footer", head + "<p>" + footer},
        {"description without a close", head + "<p>abc" + footer},
        {"a description longer than kept", head + format_description_row(long_title) + footer},
        {"openers back to back", "<tr style=\"color: #FF0000\"><tr align = center><tr align = center>" + footer},
        {"half openers", "<tr align = cente<tr style=\"color: #FF000<<tr align = center>" + footer},
        {"earlier table end", "<table></table>" + diary},
        {"table end in a row", head + "<tr align = center></table>" + footer},
        {"something after the footer", diary + "\n"},
        {"footer edited", diary.substr(0, diary.size() - 7) + "</HTML>"},
        {"no footer", diary.substr(0, diary.size() - 22)},
        {"two footers", diary + footer},
        {"a page", "<html><head><title>Page</title></head><body><p>Hello</p></body></html>\n"},
        {"paragraph marks everywhere", "<p>a<p><p>b<pp<p" + footer},
        {"only less-than signs", std::string(100, '<') + footer},
    };
    const size_t blocks[] = {1, 2, 3, 7, 8, 21, 22, 26, 27, 28, 29, 64, 100, 4096, 65536, 1 << 20};
    for (auto& c : cases)
        for (size_t block : blocks) expect_agrees(c.name, c.text, block);
}

TEST(DiaryScan, TheTailIsReadFirstAndAloneForANonDiary) {
    // A text of a terabyte's size whose last bytes are no footer: one read.
    struct Zeros {
        int reads = 0;
    } zeros;
    auto read = [](void* ctx, uint64_t, void* buf, size_t len) {
        ++static_cast<Zeros*>(ctx)->reads;
        std::memset(buf, 0, len);
        return 0;
    };
    DiaryScanResult r;
    ASSERT_EQ(diary_scan(read, &zeros, 1ull << 40, &r), 0);
    EXPECT_EQ(r.verdict, DIARY_SCAN_NOT_A_DIARY);
    EXPECT_EQ(zeros.reads, 1);
    // Shorter than the footer: nothing to read at all.
    Memory m{"</table>", UINT64_MAX, {}};
    ASSERT_EQ(diary_scan(memory_read, &m, 8, &r), 0);
    EXPECT_EQ(r.verdict, DIARY_SCAN_NOT_A_DIARY);
    EXPECT_TRUE(m.reads.empty());
}

TEST(DiaryScan, AReadErrorAnywhereIsReported) {
    const std::string diary = diary_text(50, kTitle);
    for (uint64_t fail_at : {uint64_t(0), uint64_t(diary.size() / 2), uint64_t(diary.size() - 1)}) {
        for (size_t block : {size_t(5), size_t(64), size_t(65536)}) {
            Memory m{diary, fail_at, {}};
            DiaryScanResult r;
            EXPECT_EQ(diary_scan_blocks(memory_read, &m, diary.size(), block, &r), 1) << fail_at;
            EXPECT_EQ(r.verdict, DIARY_SCAN_READ_ERROR) << fail_at;
        }
    }
    // A file that is shorter than its size said.
    Memory m{diary.substr(0, 100), UINT64_MAX, {}};
    DiaryScanResult r;
    EXPECT_EQ(diary_scan(memory_read, &m, diary.size(), &r), 1);
}

class DiaryChooseTest : public ::testing::Test {
protected:
    void SetUp() override {
        diary_test_reset();
        diary_test_set_gamma(1, 150, 12);
    }
    void TearDown() override { diary_test_reset(); }
    TempDir dir;
};

TEST_F(DiaryChooseTest, ASparseTerabyteIsRefusedAtOnceAndTheDiaryStays) {
    std::string previous = dir.file("previous.html");
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    ASSERT_EQ(write_record_now(), 0);
    std::string huge = dir.file("huge.html");
    int fd = ::open(huge.c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    if (::ftruncate(fd, off_t(1) << 40) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system holds no sparse terabyte";
    }
    ::close(fd);
    EXPECT_EQ(diary_open_chosen(huge.c_str(), kTitle), DIARY_NOT_A_DIARY);
    struct stat st;
    ASSERT_EQ(::stat(huge.c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), uint64_t(1) << 40);
    EXPECT_EQ(st.st_blocks, 0) << "nothing was written into it";
    // The program goes on with the diary it had.
    EXPECT_STREQ(diary_file.diary_path, previous.c_str());
    EXPECT_EQ(write_record_now(), 0);
    EXPECT_EQ(diary_test_numbers(diary_test_read(previous)), (std::vector<int>{1, 2}));
}

// Reads of the diary's files fail while this is set: the test links with
// --wrap=pread, so the POSIX diary calls come here first.
static std::atomic<bool> pread_fails{false};
extern "C" ssize_t __real_pread(int fd, void* buf, size_t count, off_t offset);
extern "C" ssize_t __wrap_pread(int fd, void* buf, size_t count, off_t offset) {
    if (pread_fails) {
        errno = EIO;
        return -1;
    }
    return __real_pread(fd, buf, count, offset);
}

TEST_F(DiaryChooseTest, AFileThatCannotBeReadIsRefusedAndKeptAsItIs) {
    std::string previous = dir.file("previous.html");
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    std::string path = dir.file("d.html");
    const std::string diary = diary_text(3, "older");
    struct { const char* name; std::string text; } cases[] = {
        {"a diary", diary}, {"a page", "<html><body>x</body></html>"}};
    for (auto& c : cases) {
        diary_test_write(path, c.text);
        pread_fails = true;
        DiaryOpenResult r = diary_open_chosen(path.c_str(), kTitle);
        pread_fails = false;
        EXPECT_EQ(r, DIARY_CANNOT_READ) << c.name;
        EXPECT_EQ(diary_test_read(path), c.text) << c.name << ": nothing written";
        EXPECT_STREQ(diary_file.diary_path, previous.c_str()) << c.name;
        EXPECT_TRUE(diary_file.diary_ready) << c.name;
    }
    // Chosen again once it can be read: taken, with its three records.
    diary_test_write(path, diary);
    ASSERT_EQ(diary_open_chosen(path.c_str(), "older"), DIARY_OPENED);
    EXPECT_EQ(diary_file.record_count, 3);
    EXPECT_EQ(diary_test_read(path), diary);
}

TEST_F(DiaryChooseTest, ADiaryWithAnEarlierDescriptionGetsTheNewOne) {
    // Across a block boundary: a description row long enough to straddle
    // two 64 KiB blocks, then rows; choosing with the same title writes
    // nothing, with another title adds one row.
    std::string title(70000, 'd');
    std::string path = dir.file("d.html");
    std::string text = format_header_block(1) + format_column_row(1) + format_description_row("first") +
                       format_description_row(title);
    for (int i = 1; i <= 5; ++i) text += diary_big_row(i, false);
    text += diary_footer();
    diary_test_write(path, text);
    ASSERT_EQ(diary_open_chosen(path.c_str(), title.c_str()), DIARY_OPENED);
    EXPECT_EQ(diary_file.record_count, 5);
    // Longer than the scan keeps: taken as different, one row added.
    std::string after = diary_test_read(path);
    EXPECT_EQ(after, text.substr(0, text.size() - 22) + format_description_row(title) + std::string(diary_footer()));
    std::string short_title(60000, 'e');
    ASSERT_EQ(diary_open_chosen(path.c_str(), short_title.c_str()), DIARY_OPENED);
    std::string with_short = diary_test_read(path);
    EXPECT_EQ(with_short, after.substr(0, after.size() - 22) + format_description_row(short_title) +
                              std::string(diary_footer()));
    ASSERT_EQ(diary_open_chosen(path.c_str(), short_title.c_str()), DIARY_OPENED);
    EXPECT_EQ(diary_test_read(path), with_short) << "the same description: nothing written";
}

// The previous diary had to be let go of for a retry (the chosen path did
// not open) and is gone when it is to be taken back: no diary is open, the
// state says so, and nothing is made at its path.
TEST_F(DiaryChooseTest, APreviousDiaryGoneLeavesNoneOpen) {
    std::string previous = dir.file("previous.html");
    ASSERT_EQ(diary_open_chosen(previous.c_str(), kTitle), DIARY_OPENED);
    ASSERT_EQ(::unlink(previous.c_str()), 0);
    std::string folder = dir.file("folder.html");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(diary_open_chosen(folder.c_str(), kTitle), DIARY_CANNOT_OPEN);
    EXPECT_EQ(diary_file.file, -1);
    EXPECT_FALSE(diary_file.diary_ready);
    EXPECT_STREQ(diary_file.diary_path, "");
    EXPECT_EQ(diary_file.record_count, 0);
    struct stat st;
    EXPECT_NE(::stat(previous.c_str(), &st), 0) << "no empty file made in its place";
    EXPECT_EQ(write_record_now(), 1);
}
