// The status block: every key, the end letter, the size, and what overrides do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "block_parse.h"
#include "status.h"

// Builds the status block and its one-line form from a model and reads them back, through
// parse_block for the block and as plain text for the line. Each test takes a fresh instrument
// from sample(), with the clock at 29109 seconds of the day (08:05:09), so the tests share no
// state. The overrides start zeroed, and a test sets only the ones it is about.
static Instrument sample() {
    Instrument in;
    model_init(in, 1, 24, 12, 22, 8 * 3600 + 5 * 60 + 9);
    model_set_field(in, 0.2);
    model_warm_up(in);
    return in;
}

TEST(StatusBlock, CarriesAll37KeysAndIsZeroFilled) {
    Instrument in = sample();
    StatusOverrides ov{};
    char block[512];
    // The fill with 'x' makes the zero check below mean something: a byte the formatter left alone
    // would still be 'x'.
    std::memset(block, 'x', sizeof block);
    int len = format_status_block(in, ov, block);
    ParsedBlock p = parse_block(block);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.values.size(), 36u);
    // len counts the end letter, so 'Z' sits at len - 1 and the zeros start at len.
    EXPECT_EQ(block[len - 1], 'Z');
    for (int i = len; i < 512; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(p.values['t'], "08,05,09");
    EXPECT_EQ(p.values['u'], "24,12,22");
    EXPECT_EQ(p.values['Y'], "1.07");
    EXPECT_DOUBLE_EQ(std::atof(p.values['C'].c_str()), 0.30);
    EXPECT_NEAR(std::atof(p.values['c'].c_str()), GAMMA_SENSITIVITY * 0.2, 3);
    EXPECT_NEAR(std::atof(p.values['T'].c_str()), 1 / GAMMA_SENSITIVITY, 1e-9);
    EXPECT_NEAR(std::atof(p.values['W'].c_str()), in.background_c[2], 1e-12);
}

TEST(StatusBlock, StaysInsideTheBlockWithLongValues) {
    Instrument in = sample();
    // Forty characters; their full length is checked at the end, so a value cut short to fit would
    // fail.
    std::strcpy(in.firmware, "0123456789012345678901234567890123456789");
    in.serial = 999999999;
    in.dose = 123456.789;
    in.dose_time = 987654321;
    in.background_rate = 9999999.12345;
    in.scan_threshold = in.dose_threshold = in.alpha_threshold = in.beta_threshold = in.gamma_threshold = 999999;
    model_set_field(in, FIELD_MAX);
    model_warm_up(in);
    StatusOverrides ov{};
    char block[512];
    int len = format_status_block(in, ov, block);
    EXPECT_LE(len, 512);
    ParsedBlock p = parse_block(block);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.values.size(), 36u);
    EXPECT_EQ(p.values['Y'].size(), 40u);
}

TEST(StatusBlock, ForcedValuesAndNoEnd) {
    Instrument in = sample();
    StatusOverrides ov{};
    ov.forced['S'] = true;
    std::strcpy(ov.forced_text['S'], "7");
    ov.forced['t'] = true;
    std::strcpy(ov.forced_text['t'], "23,59,58");
    char block[512];
    format_status_block(in, ov, block);
    ParsedBlock p = parse_block(block);
    EXPECT_EQ(p.values['S'], "7");
    EXPECT_EQ(p.values['t'], "23,59,58");
    // Forcing the mode's text changes what is printed, not the instrument.
    EXPECT_EQ(in.mode, 0);
    ov.noend = true;
    format_status_block(in, ov, block);
    p = parse_block(block);
    EXPECT_FALSE(p.ended);
    EXPECT_EQ(p.values.size(), 36u);
}

TEST(StatusBlock, LineListsTheSameValues) {
    Instrument in = sample();
    // The literal is v, blank, 2, backslash, b. The line separates its pairs by blanks, so the
    // blank comes out as \x20 and the backslash doubled.
    std::strcpy(in.firmware, "v 2\\b");
    StatusOverrides ov{};
    std::string line = format_status_line(in, ov);
    // rfind from position 0 can match only at the start.
    EXPECT_EQ(line.rfind("A=20.00 B=50.00 C=0.30 ", 0), 0u) << line;
    EXPECT_NE(line.find(" Y=v\\x202\\\\b "), std::string::npos) << line;
    EXPECT_NE(line.find(" t=08,05,09 u=24,12,22 v=15,03,24 "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " y=0");
}
