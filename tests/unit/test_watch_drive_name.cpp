// The drive link told a folder (dosilink-cli watch --drive): find_device
// tries that folder alone, with the real POSIX block files, and writes its
// command file there only when DATA.TXT is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "link/drive_link.h"

namespace fs = std::filesystem;

namespace {

// A folder is named as the drive, find_device runs against real files in it, and the tests check
// the paths left in drive_link and the bytes written, which slurp reads back unchanged. The link's
// state is global, so each test ends by taking back the name and releasing the status buffer
// before its folder is removed.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class DriveName : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/dl-drive.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        link_name_drive(0, nullptr);
        link_release_status_buffer();
        fs::remove_all(dir);
    }
};

TEST_F(DriveName, AFolderWithTheStatusFileIsTheInstrument) {
    std::ofstream(dir / "DATA.TXT", std::ios::binary) << std::string(512, 'Z');
    // Both spellings of the folder must give the same paths, without a doubled slash.
    for (std::string root : {dir.string(), dir.string() + "/"}) {
        SCOPED_TRACE(root);
        // Drops the command file of the previous pass, so the block read below was written by this
        // one.
        fs::remove(dir / "ZATA.TXT");
        ASSERT_EQ(link_name_drive(0, root.c_str()), 0);
        ASSERT_EQ(find_device(), 0);
        EXPECT_EQ(std::string(drive_link.status_path), (dir / "DATA.TXT").string());
        EXPECT_EQ(std::string(drive_link.command_path), (dir / "ZATA.TXT").string());
        EXPECT_STREQ(drive_link.drive_text, "");
        std::string block = slurp(dir / "ZATA.TXT");
        ASSERT_EQ(block.size(), 512u);
        // The explicit length keeps the final zero in the comparison: 13 characters of text, the
        // carriage return and the zero make 15.
        EXPECT_EQ(block.substr(0, 15), std::string("COMMANDLINE:2\r\0", 15));
    }
}

TEST_F(DriveName, AFolderWithoutItGetsNothingWritten) {
    ASSERT_EQ(link_name_drive(0, dir.c_str()), 0);
    EXPECT_EQ(find_device(), 1);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_STREQ(drive_link.command_path, "");  // nothing left to send to
}

TEST_F(DriveName, ARootTooLongIsRefusedAndChangesNothing) {
    std::ofstream(dir / "DATA.TXT", std::ios::binary) << std::string(512, 'Z');
    ASSERT_EQ(link_name_drive(0, dir.c_str()), 0);
    // The limit itself is already too long; one character less, tried below, is the longest root
    // accepted.
    std::string too_long(DRIVE_LINK_ROOT_MAX, 'a');
    EXPECT_EQ(link_name_drive(0, too_long.c_str()), 1);
    EXPECT_EQ(find_device(), 0);  // still the folder named before
    EXPECT_EQ(std::string(drive_link.status_path), (dir / "DATA.TXT").string());
    std::string longest(DRIVE_LINK_ROOT_MAX - 1, 'a');
    EXPECT_EQ(link_name_drive(0, longest.c_str()), 0);
    // The long name is accepted as a name, but no such folder exists, so the search fails and no
    // longer uses the earlier folder.
    EXPECT_EQ(find_device(), 1);
}

}  // namespace
