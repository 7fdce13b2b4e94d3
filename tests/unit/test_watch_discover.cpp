// Finding the instrument on Linux from an injected mount table and block
// device tree: only removable devices' FAT and exFAT mounts holding a
// 512-byte DATA.TXT, and no link as DATA.TXT or ZATA.TXT.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/discover.h"

namespace fs = std::filesystem;

namespace {

// Two environment variables point the search at a mount table and a block device tree below a
// temporary folder, so that no real drive of the machine affects the result. The helpers fill that
// folder; the table does not exist until mounts() is called.
class Discover : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/dl-discover.XXXXXX";
        root = mkdtemp(tmpl);
        setenv("DOSILINK_MOUNTS", (root / "mounts").c_str(), 1);
        setenv("DOSILINK_SYS_BLOCK", (root / "block").c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(root);
        // Unset so that later tests in the same process do not look into a removed folder.
        unsetenv("DOSILINK_MOUNTS");
        unsetenv("DOSILINK_SYS_BLOCK");
    }
    // Follows the layout of /sys/block: each disk is a folder with a "removable" file, and its
    // partitions are subfolders. A partition such as sdb1 has no flag of its own and takes that of
    // the disk it lies in.
    void disk(const std::string& name, bool removable, std::initializer_list<const char*> parts = {}) {
        fs::create_directories(root / "block" / name);
        std::ofstream(root / "block" / name / "removable") << (removable ? "1\n" : "0\n");
        for (const char* p : parts) fs::create_directories(root / "block" / name / p);
    }
    // A negative size makes the folder without DATA.TXT, which differs from a file of size 0.
    std::string folder(const std::string& name, long data_size) {
        fs::create_directories(root / name);
        if (data_size >= 0) std::ofstream(root / name / "DATA.TXT") << std::string(data_size, 'x');
        return (root / name).string();
    }
    // Replaces the whole table, so a test passes all its lines in one call.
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
    // A folder with the status file's name: the name exists, but it is no regular file.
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
    // Results keep the order of the table. The stick listed twice appears once, and \040, the
    // mount table's form of a space, is turned back into one.
    std::vector<std::string> want = {stick, card, whole};
    EXPECT_EQ(discover_candidates(), want);
}

// A stick formatted as the instrument's drive is; a FUSE or disk file
// system may name a removable device too, and is still not taken.
TEST_F(Discover, OnlyTheFileSystemsOfTheInstrumentsDrive) {
    // All lines name the same removable partition and hold a good status file, so the file system
    // type alone decides. It is compared exactly: "vfat2" and "VFAT" are refused.
    disk("sdb", true, {"sdb1"});
    std::string table, taken_text;
    std::vector<std::string> want;
    for (const char* type : {"vfat", "msdos", "exfat", "ext4", "fuse", "fuse.sshfs", "fuseblk", "tmpfs", "ntfs",
                             "btrfs", "iso9660", "nfs", "vfat2", "VFAT"}) {
        // This local root hides the fixture's; folder() still works below the fixture's.
        std::string root = folder(std::string("as_") + type, 512);
        table += "/dev/sdb1 " + root + " " + type + " rw 0 0\n";
        if (std::string(type) == "vfat" || std::string(type) == "msdos" || std::string(type) == "exfat")
            want.push_back(root);
    }
    // A line that ends after the mount point has no type to check and must be skipped, not read
    // past its end.
    mounts(table + "/dev/sdb1 " + folder("no_type", 512) + "\n");
    EXPECT_EQ(discover_candidates(), want);
}

TEST_F(Discover, NoLinkAsTheStatusOrCommandFile) {
    disk("sdb", true, {"sdb1"});
    // A null why means the folder is accepted. A FIFO is among the cases because opening one can
    // wait for its other end, so its kind has to be found out without a plain open.
    struct Root { const char* name; const char* why; void (*make)(const fs::path& dir); };
    const Root roots[] = {
        {"plain", nullptr, [](const fs::path&) {}},
        {"with a command file", nullptr, [](const fs::path& d) { std::ofstream(d / "ZATA.TXT") << "x"; }},
        {"command file to a file", "ZATA.TXT is not a regular file",
         [](const fs::path& d) { fs::create_symlink(d / "DATA.TXT", d / "ZATA.TXT"); }},
        {"command file to nowhere", "ZATA.TXT is not a regular file",
         [](const fs::path& d) { fs::create_symlink(d / "missing", d / "ZATA.TXT"); }},
        {"command file a folder", "ZATA.TXT is not a regular file",
         [](const fs::path& d) { fs::create_directory(d / "ZATA.TXT"); }},
        {"command file a FIFO", "ZATA.TXT is not a regular file",
         [](const fs::path& d) { mkfifo((d / "ZATA.TXT").c_str(), 0644); }},
        {"status file a link", "DATA.TXT is not a regular file",
         [](const fs::path& d) {
             // The link leads to a real 512-byte file, so a check that follows links would accept
             // it; the refusal has to come from looking at the link itself.
             fs::rename(d / "DATA.TXT", d / "real");
             fs::create_symlink(d / "real", d / "DATA.TXT");
         }},
    };
    std::string table;
    std::vector<std::string> want;
    for (const Root& r : roots) {
        SCOPED_TRACE(r.name);
        std::string root = folder(r.name, 512);
        r.make(root);
        const char* why = discover_refusal(root);
        if (r.why) EXPECT_STREQ(why, r.why);
        else EXPECT_EQ(why, nullptr) << why;
        // The yes-or-no test and the refusal text must agree for each folder, as must the search
        // over the whole table below.
        EXPECT_EQ(discover_holds_status_file(root), r.why == nullptr);
        std::string escaped;
        // The folder names hold spaces, which would split the table's fields, so they are written
        // in the escaped form.
        for (char c : root) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        table += "/dev/sdb1 " + escaped + " vfat rw 0 0\n";
        if (!r.why) want.push_back(root);
    }
    mounts(table);
    EXPECT_EQ(discover_candidates(), want);
    EXPECT_STREQ(discover_refusal(folder("short", 511)), "no 512-byte DATA.TXT");
    EXPECT_STREQ(discover_refusal(folder("none", -1)), "no 512-byte DATA.TXT");
}

// No table was written here: a file that cannot be opened gives an empty list, not an error.
TEST_F(Discover, NoTableNoCandidate) {
    EXPECT_TRUE(discover_candidates().empty());
}

// The size must be exactly 512: 511 and 513 both fail. A trailing slash on the folder does no
// harm, and a missing folder is simply a no.
TEST_F(Discover, StatusFileTest) {
    EXPECT_TRUE(discover_holds_status_file(folder("a", 512)));
    EXPECT_TRUE(discover_holds_status_file(folder("b", 512) + "/"));
    EXPECT_FALSE(discover_holds_status_file(folder("c", 511)));
    EXPECT_FALSE(discover_holds_status_file(folder("d", 513)));
    EXPECT_FALSE(discover_holds_status_file(folder("e", -1)));
    EXPECT_FALSE(discover_holds_status_file((root / "missing").string()));
}

}  // namespace
