// The drive link against the virtual instrument under Wine. The bench
// (instrument_link.sh) mounts dosilink-instrument as removable drive G: and
// maps its bench folder as fixed drive E:, where this program reads the
// command log (E:\commands.log) and sends control lines through the file
// relay (E:\relay\request -> E:\relay\reply).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "block_parse.h"
#include "link/drive_link.h"
#include "instrument_relay.h"


static ParsedBlock polled() {
    EXPECT_EQ(link_poll_exchange(), 0);
    return parse_block(reinterpret_cast<const char*>(drive_link.status_buffer));
}

class InstrumentLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(relay_control("plug"), "ok");
        ASSERT_EQ(relay_control("size 512"), "ok");
        log_start = relay_log_lines().size();
    }
    void TearDown() override { link_release_status_buffer(); }
    std::vector<std::string> new_log_lines() {
        std::vector<std::string> all = relay_log_lines();
        return std::vector<std::string>(all.begin() + (long)log_start, all.end());
    }
    size_t log_start = 0;
};

TEST_F(InstrumentLink, FindsTheInstrumentAndChangesItsMode) {
    ASSERT_EQ(GetDriveTypeA("G:"), UINT(DRIVE_REMOVABLE));
    ASSERT_EQ(GetDriveTypeA("E:"), UINT(DRIVE_FIXED));
    ASSERT_EQ(find_device(), 0);
    EXPECT_STREQ(drive_link.drive_text, "G:");
    ParsedBlock b = polled();
    EXPECT_TRUE(b.ended);
    EXPECT_EQ(b.values.size(), 36u);
    EXPECT_EQ(b.values['S'], "0");
    ASSERT_EQ(send_command("S3"), 0);
    EXPECT_EQ(polled().values['S'], "3");
    ASSERT_EQ(send_command("u24,12,22\r"), 0);
    EXPECT_EQ(polled().values['u'], "24,12,22");
    // The handshake's status command, then each exchange in order.
    EXPECT_EQ(new_log_lines(), (std::vector<std::string>{"2", "2", "S3", "2", "u24,12,22\\r", "2"}));
    // The command file is created again when missing, as on a fresh drive.
    ASSERT_TRUE(DeleteFileA("G:ZATA.TXT"));
    EXPECT_EQ(GetFileAttributesA("G:ZATA.TXT"), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(send_command("S0"), 0);
    EXPECT_EQ(polled().values['S'], "0");
}

TEST_F(InstrumentLink, UnpluggedInstrumentFailsTheNextExchange) {
    ASSERT_EQ(find_device(), 0);
    ASSERT_EQ(relay_control("unplug"), "ok");
    EXPECT_EQ(send_command("S1"), 1);
    EXPECT_EQ(link_poll_exchange(), 1);
    EXPECT_EQ(find_device(), 1);  // no drive answers now
    ASSERT_EQ(relay_control("plug"), "ok");
    ASSERT_EQ(find_device(), 0);
    EXPECT_EQ(link_poll_exchange(), 0);
    ASSERT_EQ(relay_control("size 511"), "ok");  // a status file of the wrong size fails too
    EXPECT_EQ(link_poll_exchange(), 1);
    // Nothing written while unplugged reached the instrument.
    for (const std::string& l : new_log_lines()) EXPECT_EQ(l, "2");
}
