// Finding the instrument on Linux from an injected mount table and block
// device tree: only removable devices' mounts holding a 512-byte DATA.TXT.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/watch/discover.h"

namespace fs = std::filesystem;

namespace {

class Discover : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        char tmpl[] = "/tmp/dl-discover.XXXXXX";
        root = mkdtemp(tmpl);
        setenv("DOSILINK_MOUNTS", (root / "mounts").c_str(), 1);
        setenv("DOSILINK_SYS_BLOCK", (root / "block").c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(root);
        unsetenv("DOSILINK_MOUNTS");
        unsetenv("DOSILINK_SYS_BLOCK");
    }
    void disk(const std::string& name, bool removable, std::initializer_list<const char*> parts = {}) {
        fs::create_directories(root / "block" / name);
        std::ofstream(root / "block" / name / "removable") << (removable ? "1\n" : "0\n");
        for (const char* p : parts) fs::create_directories(root / "block" / name / p);
    }
    std::string folder(const std::string& name, long data_size) {
        fs::create_directories(root / name);
        if (data_size >= 0) std::ofstream(root / name / "DATA.TXT") << std::string(data_size, 'x');
        return (root / name).string();
    }
    void mounts(const std::string& text) { std::ofstream(root / "mounts") << text; }
};

TEST_F(Discover, OnlyRemovableMountsHoldingTheStatusFile) {
    disk("sda", false, {"sda1"});
    disk("sdb", true, {"sdb1", "sdb2"});
    disk("mmcblk0", true, {"mmcblk0p1"});
    disk("sdc", true);
    std::string fixed = folder("fixed", 512);
    std::string stick = folder("stick", 512);
    std::string card = folder("with space", 512);
    std::string whole = folder("whole", 512);
    std::string small = folder("small", 100);
    std::string none = folder("none", -1);
    fs::create_directories(root / "dir" / "DATA.TXT");
    std::string dir = (root / "dir").string();
    mounts("/dev/sda1 " + fixed + " ext4 rw 0 0\n" +
           "/dev/sdb1 " + stick + " vfat rw 0 0\n" +
           "/dev/sdb1 " + stick + " vfat rw 0 0\n" +                   // mounted twice: once
           "/dev/mmcblk0p1 " + root.string() + "/with\\040space vfat rw 0 0\n" +
           "/dev/sdc " + whole + " vfat rw 0 0\n" +                    // a whole disk, no partition
           "/dev/sdb2 " + small + " vfat rw 0 0\n" +
           "/dev/sdb2 " + none + " vfat rw 0 0\n" +
           "/dev/sdb2 " + dir + " vfat rw 0 0\n" +
           "tmpfs " + folder("tmp", 512) + " tmpfs rw 0 0\n" +
           "/dev/sdq1 " + folder("unknown", 512) + " vfat rw 0 0\n" +  // no such device
           "garbage\n");
    std::vector<std::string> want = {stick, card, whole};
    EXPECT_EQ(discover_candidates(), want);
}

TEST_F(Discover, NoTableNoCandidate) {
    EXPECT_TRUE(discover_candidates().empty());
}

TEST_F(Discover, StatusFileTest) {
    EXPECT_TRUE(discover_holds_status_file(folder("a", 512)));
    EXPECT_TRUE(discover_holds_status_file(folder("b", 512) + "/"));
    EXPECT_FALSE(discover_holds_status_file(folder("c", 511)));
    EXPECT_FALSE(discover_holds_status_file(folder("d", 513)));
    EXPECT_FALSE(discover_holds_status_file(folder("e", -1)));
    EXPECT_FALSE(discover_holds_status_file((root / "missing").string()));
}

}  // namespace
