// Command blocks: recognition, log lines, and each command's effect.
#include <gtest/gtest.h>

#include <cstring>

#include "commands.h"
#include "escape.h"
#include "status.h"

// Adds the prefix and one closing CR around the text. The text may be at most 499 bytes, as 12 go
// to the prefix and one to the CR, and nothing here checks it.
static void make_block(uint8_t* b, const std::string& text) {
    std::memset(b, 0, 512);
    std::string s = "COMMANDLINE:" + text + "\r";
    std::memcpy(b, s.data(), s.size());
}

TEST(Commands, DecodeAndLogLine) {
    uint8_t b[512];
    std::string text;
    make_block(b, "u24,12,22\r");
    ASSERT_EQ(decode_command(b, text), 0);
    // The block held two CRs, the text's own and the one from make_block; only the final one is
    // stripped.
    EXPECT_EQ(text, "u24,12,22\r");
    EXPECT_EQ(command_log_line(b), "u24,12,22\\r");
    make_block(b, "S3");
    EXPECT_EQ(command_log_line(b), "S3");
    make_block(b, "a\nb\\");
    EXPECT_EQ(command_log_line(b), "a\\nb\\\\");  // one block stays one line

    // Blocks that are not commands log as "?" and the first 16 bytes in hex, so S3 shows as 5333
    // and the zero fill as trailing zeros. The length is given apart from the text so that each
    // row states exactly which bytes are copied.
    struct { const char* bytes; size_t n; const char* log; } bad[] = {
        {"", 0, "?00000000000000000000000000000000"},
        {"COMMANDLINE:S3", 14, "?434f4d4d414e444c494e453a53330000"},   // no CR
        {"commandline:2\r", 14, "?636f6d6d616e646c696e653a320d0000"},  // case matters
        {"COMMANDLINE:", 12, "?434f4d4d414e444c494e453a00000000"},
    };
    for (auto& c : bad) {
        std::memset(b, 0, 512);
        std::memcpy(b, c.bytes, c.n);
        EXPECT_EQ(decode_command(b, text), 1) << c.log;
        EXPECT_EQ(command_log_line(b), c.log);
    }
}

TEST(Commands, EachCommandActsOnItsField) {
    Instrument in;
    model_init(in, 1, 24, 1, 1, 0);
    // Dose, time and diary count start away from 0, so that a reset or an increment by the
    // commands below is visible.
    in.dose = 5;
    in.dose_time = 100;
    in.diary_count = 4;
    struct { const char* text; CommandResult r; } table[] = {
        {"2", COMMAND_STATUS},    {"S3", COMMAND_APPLIED},  {"T654321.38", COMMAND_APPLIED},
        {"C1000.00", COMMAND_APPLIED}, {"D12.50", COMMAND_APPLIED}, {"A29999.00", COMMAND_APPLIED},
        {"B0.00", COMMAND_APPLIED}, {"P12.50000", COMMAND_APPLIED}, {"d", COMMAND_APPLIED},
        {"V", COMMAND_APPLIED},   {"Q0", COMMAND_APPLIED},  {"R2", COMMAND_APPLIED},
        {"u25,02,31\r", COMMAND_APPLIED}, {"t23,59,75\r", COMMAND_APPLIED},
        {"Z", COMMAND_IGNORED},   {"l0", COMMAND_IGNORED},  {"a", COMMAND_IGNORED},
    };
    // The rows run in order on one record, and the checks after the loop see their combined
    // effect; a new row can change what those expect.
    for (auto& c : table) EXPECT_EQ(apply_command(in, c.text), c.r) << c.text;
    EXPECT_EQ(in.mode, 3);
    EXPECT_DOUBLE_EQ(in.scan_threshold, 654321.38);
    EXPECT_DOUBLE_EQ(in.gamma_threshold, 1000);
    EXPECT_DOUBLE_EQ(in.dose_threshold, 12.5);
    EXPECT_DOUBLE_EQ(in.alpha_threshold, 29999);
    EXPECT_DOUBLE_EQ(in.beta_threshold, 0);
    EXPECT_DOUBLE_EQ(in.background_rate, 12.5);
    EXPECT_EQ(in.dose, 0);
    EXPECT_EQ(in.dose_time, 0);
    EXPECT_EQ(in.diary_count, 5);
    EXPECT_EQ(in.language, 0);
    EXPECT_EQ(in.diary_period, 2);
    // Packs the date into one number: 25, 2 and 31 give 250000 + 200 + 31.
    EXPECT_EQ(in.year * 10000 + in.month * 100 + in.day, 250231);  // taken as sent
    int h, m, s;
    model_clock(in, h, m, s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 15);  // 23:59:75 runs on past midnight
    EXPECT_EQ(apply_command(in, "e"), COMMAND_APPLIED);
    EXPECT_EQ(in.diary_count, 0);
    EXPECT_EQ(apply_command(in, "P0"), COMMAND_APPLIED);
    EXPECT_EQ(in.background_rate, 0);
}

TEST(Commands, MalformedArgumentsChangeNothing) {
    Instrument in;
    model_init(in, 1, 24, 1, 1, 0);
    StatusOverrides ov{};
    // The line holds every status key, so comparing one string covers all reported fields. The
    // model is not advanced in between, so the readings cannot move by themselves.
    std::string before = format_status_line(in, ov);
    // Near misses of valid commands: missing, non-numeric or out-of-range arguments, too few or
    // too many list values, trailing characters, an unknown letter and an empty text.
    for (const char* t : {"S", "S5", "S-1", "Sx", "Q2", "R4", "Cabc", "T", "u24,13,01\r", "u24,12\r",
                          "t24,00,00\r", "t12,60,00\r", "u1,2,3,4\r", "dd", "e1", "x", ""}) {
        EXPECT_EQ(apply_command(in, t), COMMAND_IGNORED) << t;
    }
    EXPECT_EQ(format_status_line(in, ov), before);
    // Set only after the comparison, because the device type is itself part of the line. For this
    // type modes 3 and 4 are refused while 2 still works.
    in.device_type = 5;
    EXPECT_EQ(apply_command(in, "S3"), COMMAND_IGNORED);
    EXPECT_EQ(apply_command(in, "S4"), COMMAND_IGNORED);
    EXPECT_EQ(apply_command(in, "S2"), COMMAND_APPLIED);
    EXPECT_EQ(in.mode, 2);
    // Out of range thresholds are clamped, not refused.
    EXPECT_EQ(apply_command(in, "C-5"), COMMAND_APPLIED);
    EXPECT_EQ(in.gamma_threshold, 0);
    EXPECT_EQ(apply_command(in, "T1e30"), COMMAND_APPLIED);
    EXPECT_EQ(in.scan_threshold, 999999);
}

TEST(Escape, RoundTrip) {
    // The length 8 takes in everything up to the 0xff byte; the zero byte is appended separately,
    // so the test covers text with an embedded zero.
    std::string raw = std::string("a b\r\n\\\x01\xff", 8) + '\0' + "z";
    std::string esc = escape_text(raw, true);
    EXPECT_EQ(esc, "a\\x20b\\r\\n\\\\\\x01\\xff\\x00z");
    std::string back;
    ASSERT_EQ(unescape_text(esc, back), 0);
    EXPECT_EQ(back, raw);
    // The three refused forms are an unknown escape letter, a hex escape with one digit, and a
    // backslash with nothing after it.
    EXPECT_EQ(unescape_text("\\q", back), 1);
    EXPECT_EQ(unescape_text("\\x4", back), 1);
    EXPECT_EQ(unescape_text("end\\", back), 1);
}
