// The control protocol, without a socket or a mount.
#include <gtest/gtest.h>

#include <cstring>

#include "block_parse.h"
#include "control.h"
#include "firmware.h"

// Drives the control protocol by calling control_execute directly on the one global firmware
// object. SetUp puts that shared object back to a known state, since it outlives the individual
// tests, and renders last so that firmware.data matches the fields just set. A test then sends
// text through run(), checks the reply, and reads the effect from the rendered block through
// served() or from the firmware fields.
class Control : public ::testing::Test {
protected:
    void SetUp() override {
        Firmware& f = firmware;
        model_init(f.in, 3, 24, 12, 22, 3600);
        model_warm_up(f.in);
        std::memset(&f.ov, 0, sizeof f.ov);
        f.plugged = true;
        f.data_size = 512;
        f.block_on = false;
        f.block_text.clear();
        f.log.clear();
        f.log_fd = -1;
        f.step = 1;
        f.refresh = 0;
        f.status_commands = 0;
        f.last_advance = f.last_render = 0;
        firmware_render();
    }
    std::string run(const std::string& line) {
        bool quit = false;
        std::string r = control_execute(line, 10.0, quit);
        // Sticky, so one quit anywhere in a test stays visible after later commands.
        quit_seen = quit_seen || quit;
        return r;
    }
    ParsedBlock served() { return parse_block(firmware.data); }
    bool quit_seen = false;
};

TEST_F(Control, SetAndUnsetForceAField) {
    EXPECT_EQ(run("set d 1500"), "ok");
    EXPECT_EQ(served().values['d'], "1500");
    EXPECT_EQ(run("set t 23,59,58\r"), "ok");  // a CR before the LF is dropped
    EXPECT_EQ(served().values['t'], "23,59,58");
    // The spaces on both sides make this match a whole entry, not a longer value such as d=15000.
    EXPECT_NE(run("status").find(" d=1500 "), std::string::npos);
    EXPECT_EQ(run("unset d"), "ok");
    EXPECT_NE(served().values['d'], "1500");
    EXPECT_EQ(run("unset all"), "ok");
    EXPECT_NE(served().values['t'], "23,59,58");
    for (const char* bad : {"set Z 1", "set E 1", "set d", "set dd 1", "set d 1 2",
                            "set Y 01234567890123456789012345678901234567890", "unset Z"}) {
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(run(bad).rfind("error", 0), 0u) << bad;
    }
}

TEST_F(Control, BenchSwitches) {
    EXPECT_EQ(run("noend on"), "ok");
    EXPECT_FALSE(served().ended);
    EXPECT_EQ(run("noend off"), "ok");
    EXPECT_TRUE(served().ended);
    EXPECT_EQ(run("size 513"), "ok");
    EXPECT_EQ(firmware.data_size, 513);
    EXPECT_EQ(run("unplug"), "ok");
    EXPECT_FALSE(firmware.plugged);
    EXPECT_NE(run("info").find("plugged=0 size=513 "), std::string::npos);
    EXPECT_EQ(run("plug"), "ok");
    EXPECT_TRUE(firmware.plugged);
    // The doubled backslashes send the escapes as text, and the control code turns them into CR
    // and LF, which makes six bytes in the block.
    EXPECT_EQ(run("block S3,\\r\\nZ"), "ok");
    EXPECT_EQ(std::string(firmware.data, 6), "S3,\r\nZ");
    EXPECT_EQ(firmware.data[6], 0);
    EXPECT_EQ(run("fresh"), "ok");  // a verbatim block stays until unblock
    EXPECT_EQ(std::string(firmware.data, 6), "S3,\r\nZ");
    EXPECT_EQ(run("unblock"), "ok");
    EXPECT_EQ(served().values.size(), 36u);
    for (const char* bad : {"noend", "size -1", "size x", "block", "block \\q", "field -1", "field abc",
                            "advance", "frobnicate", ""}) {
        EXPECT_EQ(run(bad).rfind("error", 0), 0u) << bad;
    }
}

TEST_F(Control, FieldAdvanceAndLog) {
    EXPECT_EQ(run("field 100"), "ok");
    EXPECT_EQ(run("advance 3"), "ok");
    double c = std::atof(served().values['c'].c_str());
    EXPECT_NEAR(c, GAMMA_SENSITIVITY * 100, 0.1 * GAMMA_SENSITIVITY * 100);
    // SetUp starts the clock at 3600 s, which is 01:00:00, and three seconds were advanced.
    EXPECT_EQ(served().values['t'], "01,00,03");
    EXPECT_EQ(run("command C1.50"), "ok");
    EXPECT_EQ(served().values['C'], "1.50");
    EXPECT_EQ(run("command u25,06,07\\r"), "ok");
    EXPECT_EQ(served().values['u'], "25,06,07");
    EXPECT_EQ(run("command Q7"), "error ignored");
    // Blocks run through the control verb leave no log entry.
    EXPECT_TRUE(firmware.log.empty());
    firmware_log("S3");
    firmware_log("u24,12,22\\r");
    firmware_log("a b");
    // The reply gives the total, then the entries. A space inside an entry comes back as \x20,
    // because spaces separate the entries.
    EXPECT_EQ(run("log"), "ok 3 S3 u24,12,22\\r a\\x20b");
    // The number skips that many entries, while the total still counts all three.
    EXPECT_EQ(run("log 2"), "ok 3 a\\x20b");
    EXPECT_EQ(run("log 5"), "ok 3");
    EXPECT_FALSE(quit_seen);
    EXPECT_EQ(run("quit"), "ok");
    EXPECT_TRUE(quit_seen);
}
