// A diary larger than a gibibyte, written by the program's own row writer,
// is chosen with the right count and takes the next record. Slow-ish (label
// large); the file is removed at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary_big.h"
#include "diary_support.h"

TEST(DiaryLarge, AGibibyteDiaryOpensWithTheRightCount) {
    diary_test_reset();
    diary_test_set_gamma(1, 150, 12);
    TempDir dir;
    std::string path = dir.file("large.html");
    const char* title = "large diary instrument";
    int rows = 0;
    ASSERT_EQ(diary_big_write(path, uint64_t(1) << 30, title, &rows), 0) << "no room for the large diary";
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const uint64_t size = uint64_t(st.st_size);
    ASSERT_GE(size, uint64_t(1) << 30);
    EXPECT_EQ(diary_big_row(rows, rows % 7 == 0), format_record_row(rows, [&] {
                  RecordValues v{};
                  v.mode = 1;
                  v.language = 1;
                  v.dose_rate = 0.25;
                  v.stat_error = 12;
                  v.over_threshold = rows % 7 == 0;
                  v.time = {2026, 12, 22, 4, 5, 6};
                  return v;
              }())) << "the fast rows are the writer's";

    ASSERT_EQ(diary_open_chosen(path.c_str(), title), DIARY_OPENED);
    EXPECT_EQ(diary_file.record_count, rows);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), size) << "the same description: nothing added";
    // The next record goes at the footer with the next number.
    ASSERT_EQ(write_record_now(), 0);
    EXPECT_EQ(diary_file.record_count, rows + 1);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GT(uint64_t(st.st_size), size);
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(size - DIARY_FOOTER_SIZE));
    std::string tail(size_t(uint64_t(st.st_size) - (size - DIARY_FOOTER_SIZE)), '\0');
    in.read(tail.data(), std::streamsize(tail.size()));
    EXPECT_TRUE(tail.starts_with("<tr align = center><td>" + std::to_string(rows + 1) + "</td>")) << tail;
    EXPECT_TRUE(tail.ends_with(diary_footer())) << tail;
    diary_test_reset();
}
