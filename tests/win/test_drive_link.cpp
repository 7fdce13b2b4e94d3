// The drive link against real files on Wine drive letters. The bench maps
// (see link.cmake): D G H Z removable, E fixed, F optical, K network, each to
// a folder that this program also reaches as C:\drives\<letter>, so it lays
// out and inspects the files there without going through the letter under test.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/drive_link.h"

namespace fs = std::filesystem;

static const char kLetters[] = "DEFGHKZ";

static fs::path folder(char letter) {
    return fs::path("C:\\drives") / std::string(1, char(std::tolower(letter)));
}

static void put(char letter, const char* name, const std::string& bytes) {
    std::ofstream out(folder(letter) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

static bool has(char letter, const char* name) {
    return fs::exists(folder(letter) / name);
}

static std::string get(char letter, const char* name) {
    std::ifstream in(folder(letter) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the instrument must find in ZATA.TXT for a command text, built by hand.
static std::string expected_block(const std::string& text) {
    std::string b = "COMMANDLINE:" + text + "\r";
    b.resize(512, '\0');
    return b;
}

// A recognisable status block of any size, different per drive.
static std::string data_of(char letter, size_t size) {
    std::string s;
    for (size_t i = 0; i < size; ++i) s += char('A' + (letter + i) % 26);
    if (size >= 3) s.replace(0, 3, std::string("a") + letter + ",");
    return s;
}

class DriveLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* l = kLetters; *l; ++l) {
            fs::remove_all(folder(*l));
            fs::create_directories(folder(*l));
        }
    }
    void TearDown() override { link_release_status_buffer(); }

    // Finds the drive on G: with a 512-byte DATA.TXT.
    void connect_g() {
        put('G', "DATA.TXT", data_of('G', 512));
        ASSERT_EQ(find_device(), 0);
        ASSERT_STREQ(drive_link.drive_text, "G:");
    }
};

// The bench itself: the letters have the types the tests rely on.
TEST_F(DriveLinkTest, BenchDriveTypes) {
    EXPECT_EQ(GetDriveTypeA("D:"), UINT(DRIVE_REMOVABLE));
    EXPECT_EQ(GetDriveTypeA("E:"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA("F:"), UINT(DRIVE_CDROM));
    EXPECT_EQ(GetDriveTypeA("G:"), UINT(DRIVE_REMOVABLE));
    EXPECT_EQ(GetDriveTypeA("H:"), UINT(DRIVE_REMOVABLE));
    EXPECT_EQ(GetDriveTypeA("K:"), UINT(DRIVE_REMOTE));
    EXPECT_EQ(GetDriveTypeA("Z:"), UINT(DRIVE_REMOVABLE));
    EXPECT_EQ(GetDriveTypeA("J:"), UINT(DRIVE_NO_ROOT_DIR));
}

struct ScanCase {
    const char* name;
    std::vector<std::pair<char, size_t>> data;  // DATA.TXT per drive and its size
    int result;
    char found;            // letter fixed by the scan, when result is 0
    const char* written;   // drives that must hold a ZATA.TXT afterwards
};

static const ScanCase kScanCases[] = {
    {"NoDataAnywhere", {}, 1, 0, ""},
    {"FixedOpticalNetworkNeverOpened", {{'E', 512}, {'F', 512}, {'K', 512}}, 1, 0, ""},
    {"LowerLetterWins", {{'G', 512}, {'H', 512}}, 0, 'G', "G"},
    {"RemovableWithoutDataUntouched", {{'H', 512}}, 0, 'H', "H"},
    {"FixedBeforeRemovableSkipped", {{'E', 512}, {'H', 512}}, 0, 'H', "H"},
    {"ShortDataSkippedAfterWrite", {{'G', 511}, {'H', 512}}, 0, 'H', "GH"},
    {"LongDataSkippedAfterWrite", {{'G', 513}, {'H', 512}}, 0, 'H', "GH"},
    {"EmptyDataSkippedAfterWrite", {{'G', 0}}, 1, 0, "G"},
    {"FirstLetterD", {{'D', 512}, {'Z', 512}}, 0, 'D', "D"},
    {"LastLetterZ", {{'Z', 512}}, 0, 'Z', "Z"},
    {"AllWrongSizes", {{'D', 511}, {'G', 513}, {'Z', 1024}}, 1, 0, "DGZ"},
};

static void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTest : public DriveLinkTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, Scan) {
    const ScanCase& c = GetParam();
    for (auto [letter, size] : c.data) put(letter, "DATA.TXT", data_of(letter, size));

    ASSERT_EQ(find_device(), c.result);
    ASSERT_NE(drive_link.status_buffer, nullptr);  // stays allocated either way
    if (c.result == 0) {
        const char text[3] = {c.found, ':', '\0'};
        EXPECT_STREQ(drive_link.drive_text, text);
        EXPECT_EQ(std::string(drive_link.status_path), std::string(text) + "\\DATA.TXT");
        EXPECT_EQ(std::string(drive_link.command_path), std::string(text) + "\\ZATA.TXT");
        // The handshake read the whole status block into the buffer's first half.
        std::string buffer(reinterpret_cast<char*>(drive_link.status_buffer), 1024);
        EXPECT_EQ(buffer.substr(0, 512), data_of(c.found, 512));
        EXPECT_EQ(buffer.substr(512), std::string(512, '\0'));
    } else {
        EXPECT_STREQ(drive_link.drive_text, "");
        EXPECT_STREQ(drive_link.command_path, "");
    }
    for (const char* l = kLetters; *l; ++l) {
        SCOPED_TRACE(std::string("drive ") + *l);
        if (std::strchr(c.written, *l)) {
            EXPECT_EQ(get(*l, "ZATA.TXT"), expected_block("2"));
        } else {
            EXPECT_FALSE(has(*l, "ZATA.TXT"));
        }
    }
    for (auto [letter, size] : c.data) EXPECT_EQ(get(letter, "DATA.TXT"), data_of(letter, size));
}

INSTANTIATE_TEST_SUITE_P(DriveLink, ScanTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command file is opened OPEN_ALWAYS: an existing longer file keeps its tail.
TEST_F(DriveLinkTest, ExistingCommandFileIsOverwrittenNotTruncated) {
    put('G', "DATA.TXT", data_of('G', 511));
    put('G', "ZATA.TXT", std::string(1000, 'x'));
    EXPECT_EQ(find_device(), 1);
    EXPECT_EQ(get('G', "ZATA.TXT"), expected_block("2") + std::string(488, 'x'));
}

TEST_F(DriveLinkTest, SendCommandWritesTheBlock) {
    connect_g();
    const std::string texts[] = {"2", "S3", "t12,30,00\r", "P123.45678", std::string(498, 'A')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        ASSERT_EQ(send_command(text.c_str()), 0);
        std::string block = get('G', "ZATA.TXT");
        ASSERT_EQ(block, expected_block(text));
        EXPECT_EQ(block[12 + text.size()], '\r');
        EXPECT_EQ(block.find_first_not_of('\0', 13 + text.size()), std::string::npos);
    }
}

TEST_F(DriveLinkTest, SendCommandRefusesTextTooLongForTheBlock) {
    connect_g();
    ASSERT_EQ(send_command("S1"), 0);
    EXPECT_EQ(send_command(std::string(499, 'A').c_str()), 1);
    EXPECT_EQ(get('G', "ZATA.TXT"), expected_block("S1"));
}

TEST_F(DriveLinkTest, RemovedDriveFailsEveryExchange) {
    connect_g();
    fs::remove_all(folder('G'));
    EXPECT_EQ(send_command("S1"), 1);
    EXPECT_EQ(link_poll_exchange(), 1);
    EXPECT_FALSE(fs::exists(folder('G')));
}

TEST_F(DriveLinkTest, PollExchangeWritesStatusCommandAndReadsFreshBlock) {
    connect_g();
    put('G', "ZATA.TXT", std::string(512, 'x'));
    std::string fresh = data_of('Q', 512);
    put('G', "DATA.TXT", fresh);
    ASSERT_EQ(link_poll_exchange(), 0);
    EXPECT_EQ(get('G', "ZATA.TXT"), expected_block("2"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(drive_link.status_buffer), 512), fresh);

    put('G', "DATA.TXT", data_of('G', 513));
    EXPECT_EQ(link_poll_exchange(), 1);
    fs::remove(folder('G') / "DATA.TXT");
    EXPECT_EQ(link_poll_exchange(), 1);
    fs::remove(folder('G') / "ZATA.TXT");
    EXPECT_EQ(link_poll_exchange(), 1);
    EXPECT_EQ(get('G', "ZATA.TXT"), expected_block("2"));  // created again by the exchange
}

// The operator browsing the instrument's drive in the open-file dialog moves
// the process's current folder on that drive: the exchanges still reach the
// files in its root, and nothing lands in the folder.
TEST_F(DriveLinkTest, ExchangesKeepToTheRootWhenTheDrivesCurrentFolderMoves) {
    connect_g();
    fs::create_directories(folder('G') / "logs");
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryA("G:\\logs"));
    int exchange = link_poll_exchange();
    int command = send_command("S3");
    SetCurrentDirectoryA(before);
    EXPECT_EQ(exchange, 0);
    EXPECT_EQ(command, 0);
    EXPECT_EQ(get('G', "ZATA.TXT"), expected_block("S3"));
    EXPECT_FALSE(has('G', "logs\\ZATA.TXT"));
}

TEST_F(DriveLinkTest, StatusBufferIsPageAlignedAndReleasedOnce) {
    connect_g();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(drive_link.status_buffer) % 4096, 0u);
    link_release_status_buffer();
    EXPECT_EQ(drive_link.status_buffer, nullptr);
    link_release_status_buffer();
    EXPECT_EQ(link_poll_exchange(), 1);
}
