// Command catalogue: the texts handed to send_command (recorded by the fake
// link), threshold and clock clamps, the exit sequence, and the bytes of the
// command block.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "link/command_block.h"
#include "link/commands.h"
#include "link/device_status.h"
#include "link/status_parser.h"
#include "tests/unit/fake_send_command.h"

namespace {

using Texts = std::vector<std::string>;

// Test names from the case's texts, letters and digits only.
std::string name_of(const std::string& raw) {
    std::string name;
    // GoogleTest takes only letters, digits and underscores in a parameter's name. A minus becomes
    // 'm' so that the sign still shows: "t00,00,-3\r" gives "t00_00_m3_". The cast matters because
    // isalnum is undefined for negative char values.
    for (char ch : raw) name += std::isalnum((unsigned char)ch) ? ch : ch == '-' ? 'm' : '_';
    return name;
}

// Both the fake link and the device_status global outlive a test, so each test here starts with an
// empty record of sends and zeroed fields.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        fake_link_reset();
        std::memset(&device_status, 0, sizeof device_status);
    }
};

TEST_F(Commands, FixedAndIntegerTexts) {
    struct { int (*send)(); const char* text; } table[] = {
        {cmd_status, "2"},
        {cmd_clear_dose, "d"},
        {cmd_clear_device_diary, "e"},
        {cmd_write_device_diary, "V"},
        {[] { return cmd_set_mode(3); }, "S3"},
        {[] { return cmd_set_mode(-1); }, "S-1"},
        {[] { return cmd_set_language(LANGUAGE_RUSSIAN); }, "Q0"},
        {[] { return cmd_set_language(LANGUAGE_ENGLISH); }, "Q1"},
        {[] { return cmd_set_device_diary_period(2); }, "R2"},
        {[] { return cmd_set_threshold("C12.00"); }, "C12.00"},
        {[] { return cmd_set_date(26, 1, 2); }, "u26,01,02\r"},
        {[] { return cmd_set_time(7, 0, 9); }, "t07,00,09\r"},
    };
    // Each command is sent twice: once to compare its text, then with fail_from at 0, which makes
    // the fake link fail. The reset at the top of the next round clears that failure again.
    for (const auto& c : table) {
        fake_link_reset();
        EXPECT_EQ(0, c.send()) << c.text;
        EXPECT_EQ(Texts{c.text}, fake_link.sent);
        fake_link.fail_from = 0;
        EXPECT_EQ(1, c.send()) << c.text << ": a failed delivery is reported";
    }
}

struct ThresholdCase { int mode; const char* typed; const char* text; double value; };
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << "mode " << c.mode << " \"" << c.typed << '"'; }

class Thresholds : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Thresholds, TypedTextToCommand) {
    const ThresholdCase& c = GetParam();
    ThresholdCommand out;
    // The filler makes a field that the formatter leaves unwritten show up as a mismatch instead
    // of passing by chance.
    std::memset(&out, 0x55, sizeof out);
    EXPECT_EQ(0, format_threshold_command(c.mode, c.typed, &out));
    EXPECT_STREQ(c.text, out.text);
    EXPECT_EQ(c.value, out.value);
}

// The mode picks the letter and the upper bound: 0 is T up to 999999, 1 is C up to 1000, 2 is D up
// to 999999, 3 is A up to 29999, 4 is B up to 50000; the lower bound is 0. Reading stops at the
// first character that does not fit, and text without a number counts as 0. The number is rounded
// to float before the clamp, so "999999.99" becomes 1000000 and is then cut to 999999.
INSTANTIATE_TEST_SUITE_P(
    PerMode, Thresholds,
    ::testing::Values(
        ThresholdCase{1, "-5", "C0.00", 0},
        ThresholdCase{1, "1500", "C1000.00", 1000},
        ThresholdCase{1, "1000", "C1000.00", 1000},
        ThresholdCase{1, "0.3", "C0.30", double(0.3f)},
        ThresholdCase{0, "654321.37", "T654321.38", 654321.375},  // its float is 654321.375
        ThresholdCase{0, "999999.99", "T999999.00", 999999},      // its float is 1000000
        ThresholdCase{1, "abc", "C0.00", 0},
        ThresholdCase{2, "", "D0.00", 0},
        ThresholdCase{0, "0.005", "T0.00", double(0.005f)},
        ThresholdCase{0, "1.2.3", "T1.20", double(1.2f)},
        ThresholdCase{1, "-0", "C0.00", 0.0},  // a negative zero is sent as the bound, not as -0.00
        ThresholdCase{0, "  42abc", "T42.00", 42},
        ThresholdCase{2, "1e9", "D999999.00", 999999},
        ThresholdCase{2, "1e300", "D999999.00", 999999},  // beyond float: infinity, then the bound
        ThresholdCase{2, "-1e300", "D0.00", 0},
        ThresholdCase{2, "12,5", "D12.00", 12},
        ThresholdCase{3, "30000", "A29999.00", 29999},
        ThresholdCase{3, "29999", "A29999.00", 29999},
        ThresholdCase{3, "0", "A0.00", 0},
        ThresholdCase{4, "50000.5", "B50000.00", 50000},
        ThresholdCase{4, "123.456", "B123.46", double(123.456f)}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) {
        // Several cases share a text, such as "C0.00", and GoogleTest requires unique names, so
        // the index goes in front.
        return std::to_string(info.index) + "_" + name_of(info.param.text);
    });

// An unknown mode has no letter and no bounds: the call returns 1 with an empty text, yet still
// fills in the value, unclamped. The value goes through float here too, so "1e39" becomes infinity
// and "654321.37" becomes 654321.375.
TEST(ThresholdsOutsideModes, NoTextAndTheTypedValue) {
    struct { int mode; const char* typed; double value; } table[] = {
        {5, "12.5", 12.5}, {-1, "654321.37", 654321.375}, {77, "1e39", HUGE_VAL}, {-3, "-1e39", -HUGE_VAL},
    };
    for (const auto& c : table) {
        ThresholdCommand out;
        std::memset(&out, 0x55, sizeof out);
        EXPECT_EQ(1, format_threshold_command(c.mode, c.typed, &out)) << c.mode;
        EXPECT_STREQ("", out.text);
        EXPECT_EQ(c.value, out.value);
    }
}

struct ClockCase {
    int year, month, day, hour, minute, second;
    const char* date_text;
    const char* time_text;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.date_text << c.time_text; }

// Only the link needs a reset, since the test sets all six clock fields itself.
class Clock : public ::testing::TestWithParam<ClockCase> {
protected:
    void SetUp() override { fake_link_reset(); }
};

// set_device_clock takes its input from device_status and writes the clamped numbers back there.
// In the second case year 100 becomes 99, month and day 0 become 1, and 24:60 becomes 23:59, while
// the second 75 passes through unchanged.
TEST_P(Clock, ClampsInPlaceAndSendsDateThenTime) {
    const ClockCase& c = GetParam();
    device_status.date_year = c.year;
    device_status.date_month = c.month;
    device_status.date_day = c.day;
    device_status.clock_hour = c.hour;
    device_status.clock_minute = c.minute;
    device_status.clock_second = c.second;
    EXPECT_EQ(0, set_device_clock());
    EXPECT_EQ((Texts{c.date_text, c.time_text}), fake_link.sent);
    // What was sent is what the fields now hold.
    char date[32], time[32];
    // The texts are rebuilt from the fields after the call, so a clamp applied only to the
    // outgoing text would fail here.
    std::snprintf(date, sizeof date, "u%02d,%02d,%02d\r", device_status.date_year,
                  device_status.date_month, device_status.date_day);
    std::snprintf(time, sizeof time, "t%02d,%02d,%02d\r", device_status.clock_hour,
                  device_status.clock_minute, device_status.clock_second);
    EXPECT_STREQ(c.date_text, date);
    EXPECT_STREQ(c.time_text, time);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, Clock,
    ::testing::Values(
        ClockCase{26, 12, 22, 9, 5, 7, "u26,12,22\r", "t09,05,07\r"},
        ClockCase{100, 0, 0, 24, 60, 75, "u99,01,01\r", "t23,59,75\r"},  // seconds go out as they are
        ClockCase{-1, 13, 32, -1, -1, -3, "u00,12,31\r", "t00,00,-3\r"},
        ClockCase{99, 1, 31, 23, 59, 0, "u99,01,31\r", "t23,59,00\r"},
        ClockCase{0, 2, 31, 0, 0, 59, "u00,02,31\r", "t00,00,59\r"}),  // no month-length check
    [](const ::testing::TestParamInfo<ClockCase>& info) {
        return name_of(std::string(info.param.date_text) + info.param.time_text);
    });

// The fake link records a text even when its delivery fails, so the counts tell how far the call
// got: 1 when the date fails, 2 when the date passes and the time fails.
TEST(ClockFailure, DateFailureSendsNoTime) {
    fake_link_reset();
    device_status.date_year = 26, device_status.date_month = 1, device_status.date_day = 1;
    fake_link.fail_from = 0;
    EXPECT_EQ(1, set_device_clock());
    EXPECT_EQ(1u, fake_link.sent.size());
    fake_link_reset();
    fake_link.fail_from = 1;
    EXPECT_EQ(1, set_device_clock());
    EXPECT_EQ(2u, fake_link.sent.size());
}

TEST(ClockEdit, StoresTheNumberThenClampsAndSends) {
    // From the instrument's 26.12.22 09:05:07: the hour and minute zero the
    // seconds, a date edit keeps them; out-of-range numbers are clamped.
    struct { ClockField field; int value; const char* date_text; const char* time_text; } table[] = {
        {CLOCK_FIELD_HOUR, 13, "u26,12,22\r", "t13,05,00\r"},
        {CLOCK_FIELD_MINUTE, 75, "u26,12,22\r", "t09,59,00\r"},
        {CLOCK_FIELD_DAY, 0, "u26,12,01\r", "t09,05,07\r"},
        {CLOCK_FIELD_MONTH, 13, "u26,12,22\r", "t09,05,07\r"},
        {CLOCK_FIELD_YEAR, 100, "u99,12,22\r", "t09,05,07\r"},
    };
    for (const auto& c : table) {
        fake_link_reset();
        // The starting clock is set again for each row, so that one edit cannot carry over into
        // the next.
        device_status.date_year = 26, device_status.date_month = 12, device_status.date_day = 22;
        device_status.clock_hour = 9, device_status.clock_minute = 5, device_status.clock_second = 7;
        EXPECT_EQ(0, edit_device_clock(c.field, c.value));
        EXPECT_EQ((Texts{c.date_text, c.time_text}), fake_link.sent) << c.field;
    }
    fake_link_reset();
    fake_link.fail_from = 0;
    EXPECT_EQ(1, edit_device_clock(CLOCK_FIELD_DAY, 3));
    EXPECT_EQ(1u, fake_link.sent.size());  // no time after a failed date
}

// The year sent is the full year less 2000, then clamped to 0..99: 1999 gives -1 and goes out as
// 00, 2100 gives 100 and goes out as 99.
TEST(ClockSync, LocalTimeThroughTheFields) {
    struct { plat::LocalTime now; const char* date_text; const char* time_text; } table[] = {
        {{2026, 12, 22, 3, 4, 5}, "u26,12,22\r", "t03,04,05\r"},
        {{1999, 6, 30, 23, 59, 59}, "u00,06,30\r", "t23,59,59\r"},
        {{2100, 1, 1, 0, 0, 0}, "u99,01,01\r", "t00,00,00\r"},
    };
    for (const auto& c : table) {
        fake_link_reset();
        fake_link.now = c.now;
        EXPECT_EQ(0, sync_device_clock());
        EXPECT_EQ((Texts{c.date_text, c.time_text}), fake_link.sent);
        EXPECT_EQ(c.now.second, device_status.clock_second);
    }
}

// Switching the background on sends the count rate held in device_status at that moment; switching
// it off sends a plain "P0".
TEST_F(Commands, BackgroundTexts) {
    device_status.count_rate = 12.5;
    EXPECT_EQ(0, cmd_set_background(true));
    EXPECT_EQ(0, cmd_set_background(false));
    EXPECT_EQ((Texts{"P12.50000", "P0"}), fake_link.sent);

    char text[512];
    // A rate too small for five decimals still keeps them, so its text "P0.00000" differs from the
    // "P0" that switches off.
    EXPECT_EQ(0, format_background_command(true, 0.000004, text, sizeof text));
    EXPECT_STREQ("P0.00000", text);
    EXPECT_EQ(0, format_background_command(true, 1234.567891, text, sizeof text));
    EXPECT_STREQ("P1234.56789", text);
    // The largest count rate still makes a text the command block can carry.
    EXPECT_EQ(0, format_background_command(true, DBL_MAX, text, sizeof text));
    // DBL_MAX has 309 digits before the point, so with the letter, the point and five decimals the
    // text is 316 characters long. The check of the ending shows that it was not cut short.
    EXPECT_LE(std::strlen(text), size_t(COMMAND_TEXT_MAX));
    EXPECT_STREQ(".00000", text + std::strlen(text) - 6);
    // A buffer too small for the text is reported as a failure.
    EXPECT_EQ(1, format_background_command(true, DBL_MAX, text, 100));
}

// A fail_from of -1 means no failure; otherwise sends fail from that index on. The failing text is
// itself recorded, so with 1 the list ends at "l0" and "a" is not attempted.
TEST_F(Commands, ExitSequenceStopsAtTheFirstFailure) {
    struct { int fail_from; int result; Texts sent; } table[] = {
        {-1, 0, {"Z", "l0", "a"}},
        {0, 1, {"Z"}},
        {1, 1, {"Z", "l0"}},
        {2, 1, {"Z", "l0", "a"}},
    };
    for (const auto& c : table) {
        fake_link_reset();
        fake_link.fail_from = c.fail_from;
        EXPECT_EQ(c.result, exit_commands()) << c.fail_from;
        EXPECT_EQ(c.sent, fake_link.sent) << c.fail_from;
    }
}

// The layout is a 12-byte prefix, the text from byte 12, a carriage return at 12 + n and zeros to
// the end. The block must hold COMMAND_BLOCK_SIZE bytes, as all of them are read.
void expect_block(const std::string& text, const uint8_t* block) {
    size_t n = text.size();
    EXPECT_EQ(0, std::memcmp(block, "COMMANDLINE:", 12));
    EXPECT_EQ(0, std::memcmp(block + 12, text.data(), n));
    EXPECT_EQ('\r', block[12 + n]) << "n=" << n;
    for (size_t i = 13 + n; i < COMMAND_BLOCK_SIZE; ++i) ASSERT_EQ(0, block[i]) << "byte " << i;
}

TEST(CommandBlock, TextCarriageReturnThenZeros) {
    uint8_t block[COMMAND_BLOCK_SIZE];
    for (size_t n : {size_t(0), size_t(1), size_t(9), size_t(COMMAND_TEXT_MAX)}) {
        std::string text(n, 'q');
        // Filling with 0xEE first proves that the builder writes the trailing zeros itself.
        std::memset(block, 0xEE, sizeof block);
        EXPECT_EQ(0, build_command_block(text.c_str(), block));
        expect_block(text, block);
    }
    std::string too_long(COMMAND_TEXT_MAX + 1, 'q');
    std::memset(block, 0xEE, sizeof block);
    // A text one character too long is refused, not cut, and leaves the block all zeros, without
    // even the prefix.
    EXPECT_EQ(1, build_command_block(too_long.c_str(), block));
    for (uint8_t b : block) ASSERT_EQ(0, b);
}

TEST(CommandBlock, AsSentForThresholdAndDate) {
    fake_link_reset();
    EXPECT_EQ(0, cmd_set_threshold("T654321.38"));
    expect_block("T654321.38", fake_link.last_block);
    EXPECT_EQ(0, cmd_set_date(26, 12, 22));
    expect_block("u26,12,22\r", fake_link.last_block);
    // The date text brings its own carriage return and the builder adds another: ten characters of
    // text, the second return and the first zero make the 12 bytes compared.
    EXPECT_EQ(0, std::memcmp(fake_link.last_block + 12, "u26,12,22\r\r\0", 12));  // two CRs in a row
}

// Under a locale whose decimal separator is a comma, the texts keep their
// point and the parser still reads points. The locale is compiled into the
// build tree, since a fresh machine has none installed.
TEST(Locale, CommaLocaleChangesNothing) {
    std::string dir = LINK_TEST_LOCALE_DIR;
    std::string make = "mkdir -p '" + dir + "' && localedef -c -i de_DE -f UTF-8 '" + dir +
                       "/de_DE.UTF-8' >/dev/null 2>&1";
    (void)std::system(make.c_str());
    // glibc looks up LOCPATH when it loads a locale, so it must be set before setlocale.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8")) << "could not build a comma locale in " << dir;
    char printed[16];
    // This shows that printf really writes a comma now; otherwise the checks below would pass
    // without testing anything.
    std::snprintf(printed, sizeof printed, "%0.2f", 1.5);
    EXPECT_STREQ("1,50", printed) << "the locale did not take effect";

    ThresholdCommand out;
    EXPECT_EQ(0, format_threshold_command(MODE_GAMMA, "12.5", &out));
    EXPECT_STREQ("C12.50", out.text);
    char text[64];
    EXPECT_EQ(0, format_background_command(true, 12.5, text, sizeof text));
    EXPECT_STREQ("P12.50000", text);
    EXPECT_EQ(1.5, classic_atof("1.5"));
    // The comma ends the number even under this locale, so only the 1 is read.
    EXPECT_EQ(1.0, classic_atof("1,5"));

    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

}  // namespace
