// Status block parser: a table of blocks against the fields they leave in
// device_status, the value reader's positions at the end of the block, and
// the number conversions.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/device_status.h"
#include "link/status_parser.h"

namespace {

using namespace std::string_literals;

// A block on the heap of exactly 512 bytes, so a sanitized run catches any
// read past its end. Pieces are laid at their offsets; the rest is `fill`.
struct Piece { int offset; std::string bytes; };
// Pieces are copied by their size(), not up to the first zero, so a string built with the s suffix
// keeps its zero bytes. Where pieces overlap, the later one wins.
std::vector<uint8_t> make_block(std::vector<Piece> pieces, uint8_t fill = 0) {
    std::vector<uint8_t> block(STATUS_BLOCK_SIZE, fill);
    for (const Piece& p : pieces) {
        EXPECT_LE(p.offset + p.bytes.size(), block.size());
        std::memcpy(block.data() + p.offset, p.bytes.data(), p.bytes.size());
    }
    return block;
}

// Every field set to a value no block of the table carries, so that an
// untouched field is visible.
DeviceStatus sentinel_status() {
    DeviceStatus d;
    std::memset(&d, 0, sizeof d);
    d.alpha_threshold = d.beta_threshold = d.gamma_threshold = d.dose_threshold = 77.0;
    d.alpha_background_factor = d.beta_background_factor = 77.0;
    d.raw_L = d.serial_number = d.raw_O = 77;
    d.background_breakpoint = 77.0;
    d.language = d.device_diary_period = d.mode = 77;
    d.background_slope = d.background_c0 = d.background_c1 = d.background_c2 = d.background_c3 = 77.0;
    std::strcpy(d.firmware_version, "sentinel");
    d.dose_time = d.dose = d.count_rate = d.dose_rate = d.beta_flux = d.alpha_flux = d.stat_error = 77.0;
    d.device_diary_count = d.raw_l = 77;
    d.scan_threshold = 77.0;
    d.raw_q = 77;
    d.background_rate = 77.0;
    d.clock_hour = d.clock_minute = d.clock_second = 77;
    d.date_year = d.date_month = d.date_day = 77;
    d.production_date[0] = d.production_date[1] = d.production_date[2] = 77;
    d.raw_x = 77.0;
    d.device_type = 77;
    return d;
}

// Expected record: the sentinel with the case's changes applied.
struct Case {
    // Also turned into the test's name below, so it must stay unique after its punctuation has
    // become underscores.
    const char* name;
    std::vector<uint8_t> block;
    // The result expected from parse_status_block: true when a Z stood where a key was due, false
    // when the block ran out first.
    bool ends_with_z;
    // Works on a copy of the sentinel record, so a case names just the fields its block writes;
    // the others must still hold their sentinel values.
    std::function<void(DeviceStatus&)> changes;
};

const std::string forty_x(40, 'x');
const std::string forty_digits = "1." + std::string(38, '0');  // 40 characters, value 1

std::vector<Case> cases() {
    return {
        {"end letter first changes nothing", make_block({{0, "Zc5,S1,"}}), true, [](DeviceStatus&) {}},
        {"bytes after Z ignored", make_block({{0, "c12.5,Zd7,S3,Y9,Z"}}), true,
         [](DeviceStatus& d) { d.count_rate = 12.5; }},
        {"Z inside a value is part of it", make_block({{0, "YabZcd,c1Z5,S2,Z"}}), true,
         [](DeviceStatus& d) {
             // Z ends the block only where a key is due. Inside Y's value it is an ordinary
             // character, and in c's value "1Z5" it merely stops the number at 1.
             std::strcpy(d.firmware_version, "abZcd");
             d.count_rate = 1;
             d.mode = 2;
         }},
        {"real key at byte 511", make_block({{0, "S1,"}, {511, "c"}}), false,
         [](DeviceStatus& d) { d.mode = 1; d.count_rate = 0; }},
        {"integer key at byte 511", make_block({{511, "M"}}), false,
         [](DeviceStatus& d) { d.serial_number = 0; }},
        {"firmware key at byte 511 empties it", make_block({{511, "Y"}}), false,
         [](DeviceStatus& d) { d.firmware_version[0] = '\0'; }},
        {"t at byte 511", make_block({{511, "t"}}), false,
         [](DeviceStatus& d) { d.clock_hour = d.clock_minute = d.clock_second = 0; }},
        {"u at byte 511", make_block({{511, "u"}}), false,
         [](DeviceStatus& d) { d.date_year = d.date_month = d.date_day = 0; }},
        {"v at byte 511", make_block({{511, "v"}}), false,
         [](DeviceStatus& d) { d.production_date[0] = d.production_date[1] = d.production_date[2] = 0; }},
        {"u whose second value runs to the end", make_block({{508, "u7,8"}}), false,
         [](DeviceStatus& d) { d.date_year = 7; d.date_month = 8; d.date_day = 0; }},
        {"t whose first value ends with the block's last byte", make_block({{509, "t5,"}}), false,
         [](DeviceStatus& d) { d.clock_hour = 5; d.clock_minute = d.clock_second = 0; }},
        {"key directly followed by a comma", make_block({{0, "c,S,Y,t,,,Z"}}), true,
         [](DeviceStatus& d) {
             // An empty value is stored as 0 or as an empty text; the field does not keep what it
             // held. t reads three values, so it uses up three commas and the next byte is the
             // closing Z.
             d.count_rate = 0;
             d.mode = 0;
             d.firmware_version[0] = '\0';
             d.clock_hour = d.clock_minute = d.clock_second = 0;
         }},
        {"value of exactly 40 characters", make_block({{0, "Y" + forty_x + ",S3,Z"}}), true,
         [](DeviceStatus& d) {
             std::strcpy(d.firmware_version, forty_x.c_str());
             d.mode = 3;
         }},
        // 41st byte "9" dropped; "e5," from the 42nd on is a field of its own.
        {"overlong number: 41st dropped, 42nd read as a key",
         make_block({{0, "c" + forty_digits + "9e5,Z"}}), true,
         [](DeviceStatus& d) { d.count_rate = 1; d.beta_flux = 5; }},
        // The dropped 41st byte is a key letter; the key after it counts.
        {"overlong text: key letter as 41st byte is lost",
         make_block({{0, "Y" + forty_x + "S2,d4,Z"}}), true,
         [](DeviceStatus& d) {
             // Y stands at 0, its text at 1 to 40, and the S at 41 is dropped. Reading resumes at
             // 42 with "2", which is no key and is skipped, so mode keeps its sentinel and d4 is
             // the next field.
             std::strcpy(d.firmware_version, forty_x.c_str());
             d.dose_rate = 4;
         }},
        {"overlong text: parsing resumes at the 42nd byte", make_block({{0, "Y" + forty_x + "xS2,Z"}}), true,
         [](DeviceStatus& d) {
             std::strcpy(d.firmware_version, forty_x.c_str());
             d.mode = 2;
         }},
        {"value runs to the end of the block", make_block({{0, "S1,"}, {500, "YABCDEFGHIJK"}}), false,
         [](DeviceStatus& d) { d.mode = 1; std::strcpy(d.firmware_version, "ABCDEFGHIJK"); }},
        {"40-character value ending at byte 511", make_block({{471, "Y" + forty_x}}), false,
         [](DeviceStatus& d) { std::strcpy(d.firmware_version, forty_x.c_str()); }},
        {"no Z anywhere", make_block({{0, "c3.5,S2,"}, {400, "d0.25,"}}, ' '), false,
         [](DeviceStatus& d) { d.count_rate = 3.5; d.mode = 2; d.dose_rate = 0.25; }},
        {"unknown letters, CR, LF and zero bytes skipped",
         make_block({{0, "E7,H8,h9,m1,r2,w3,z4,N5,\r\n\0\0 ,,c4,\r\nZ"s}}), true,
         [](DeviceStatus& d) { d.count_rate = 4; }},
        {"a field twice: the later wins", make_block({{0, "S1,c2,S3,Z"}}), true,
         [](DeviceStatus& d) { d.mode = 3; d.count_rate = 2; }},
        {"trailing garbage after a number", make_block({{0, "c12.5abc,M42xyz,g3e,Z"}}), true,
         [](DeviceStatus& d) { d.count_rate = 12.5; d.serial_number = 42; d.stat_error = 3; }},
        {"zero bytes end conversions and the text",
         make_block({{0, "Yab\0cd,c1\0" "5,M\0" "7,Z"s}}), true,
         [](DeviceStatus& d) {
             // The value runs past the zero byte to its comma; otherwise c and d would be read as
             // keys. The literals are split after \0 because \05 and \07 would each be a single
             // octal escape.
             std::strcpy(d.firmware_version, "ab");
             d.count_rate = 1;
             d.serial_number = 0;
         }},
        {"out-of-range integers saturate",
         make_block({{0, "M99999999999,k-99999999999,L2147483647,O-2147483648,q2147483648,"
                         "y000000000000000000000000000000000000012,Z"}}),
         true,
         [](DeviceStatus& d) {
             // Integers beyond 32 bits stop at the nearest limit instead of wrapping. L and O
             // carry the limits themselves, and q is one above the largest.
             d.serial_number = INT32_MAX;
             d.device_diary_count = INT32_MIN;
             d.raw_L = INT32_MAX;
             d.raw_O = INT32_MIN;
             d.raw_q = INT32_MAX;
             d.device_type = 12;
         }},
        {"long firmware text kept whole", make_block({{0, "Yv2.15.0-build-1234 rev7 (beta),Z"}}), true,
         [](DeviceStatus& d) { std::strcpy(d.firmware_version, "v2.15.0-build-1234 rev7 (beta)"); }},
        {"case matters: L and l are two keys", make_block({{0, "L5,l6,Z"}}), true,
         [](DeviceStatus& d) { d.raw_L = 5; d.raw_l = 6; }},
        {"every key of a realistic block",
         make_block({{0, "A10.5,B20.25,C0.3,D100,F1.25,G0.85,L3,M12345,O4,P50.5,Q1,R2,S1,T0.012,"
                         "U0.1,V0.01,W0.001,X0.0001,Y2.15,a3600,b1.234,c15.625,d0.125,e3.5,f0.5,"
                         "g12,k17,l5,p25,q6,s7.5,t12,34,56,u26,12,22,v19,3,21,x8.5,y3,Z"}}),
         true,
         [](DeviceStatus& d) {
             // The assignments follow the block's key order, so this case doubles as the map from
             // key to field. A is alpha and B beta among the thresholds, but for the fluxes e is
             // beta and f alpha.
             d.alpha_threshold = 10.5;
             d.beta_threshold = 20.25;
             d.gamma_threshold = 0.3;
             d.dose_threshold = 100;
             d.alpha_background_factor = 1.25;
             d.beta_background_factor = 0.85;
             d.raw_L = 3;
             d.serial_number = 12345;
             d.raw_O = 4;
             d.background_breakpoint = 50.5;
             d.language = 1;
             d.device_diary_period = 2;
             d.mode = 1;
             d.background_slope = 0.012;
             d.background_c0 = 0.1;
             d.background_c1 = 0.01;
             d.background_c2 = 0.001;
             d.background_c3 = 0.0001;
             std::strcpy(d.firmware_version, "2.15");
             d.dose_time = 3600;
             d.dose = 1.234;
             d.count_rate = 15.625;
             d.dose_rate = 0.125;
             d.beta_flux = 3.5;
             d.alpha_flux = 0.5;
             d.stat_error = 12;
             d.device_diary_count = 17;
             d.raw_l = 5;
             d.scan_threshold = 25;
             d.raw_q = 6;
             d.background_rate = 7.5;
             d.clock_hour = 12, d.clock_minute = 34, d.clock_second = 56;
             d.date_year = 26, d.date_month = 12, d.date_day = 22;
             d.production_date[0] = 19, d.production_date[1] = 3, d.production_date[2] = 21;
             d.raw_x = 8.5;
             d.device_type = 3;
         }},
    };
}

// Field-by-field comparison, so a failure names the field.
void expect_same(const DeviceStatus& want, const DeviceStatus& got) {
// A macro, because the name serves both as the member and as message text. Doubles are compared
// exactly. A field added to DeviceStatus needs an entry here, or a wrong write to it goes
// unnoticed.
#define SAME(f) EXPECT_EQ(want.f, got.f) << #f
    SAME(alpha_threshold); SAME(beta_threshold); SAME(gamma_threshold); SAME(dose_threshold);
    SAME(alpha_background_factor); SAME(beta_background_factor); SAME(raw_L); SAME(serial_number);
    SAME(raw_O); SAME(background_breakpoint); SAME(language); SAME(device_diary_period); SAME(mode);
    SAME(background_slope); SAME(background_c0); SAME(background_c1); SAME(background_c2);
    SAME(background_c3); SAME(dose_time); SAME(dose); SAME(count_rate); SAME(dose_rate);
    SAME(beta_flux); SAME(alpha_flux); SAME(stat_error); SAME(device_diary_count); SAME(raw_l);
    SAME(scan_threshold); SAME(raw_q); SAME(background_rate); SAME(clock_hour); SAME(clock_minute);
    SAME(clock_second); SAME(date_year); SAME(date_month); SAME(date_day);
    SAME(production_date[0]); SAME(production_date[1]); SAME(production_date[2]); SAME(raw_x);
    SAME(device_type);
#undef SAME
    // EXPECT_EQ would compare the addresses of the arrays. This compares up to the first zero
    // byte, so remains of a longer text behind it do not matter.
    EXPECT_STREQ(want.firmware_version, got.firmware_version);
}

class BlockTable : public ::testing::TestWithParam<int> {};

TEST_P(BlockTable, LeavesExpectedFields) {
    static const std::vector<Case> table = cases();
    const Case& c = table[GetParam()];
    SCOPED_TRACE(c.name);
    // The record is global and the parser changes just the fields it meets, so without this reset
    // a case would see values left by an earlier one.
    device_status = sentinel_status();
    DeviceStatus want = sentinel_status();
    c.changes(want);
    EXPECT_EQ(c.ends_with_z, parse_status_block(c.block.data()));
    expect_same(want, device_status);
}

// Range leaves out its end, so the indexes run from 0 to size() - 1 and a new row in the table
// becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockTable, ::testing::Range(0, int(cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             // Test names may hold letters, digits and underscores, so "t at byte
                             // 511" becomes t_at_byte_511. The vector from cases() is gone once p
                             // is set, but p points into a string literal, which lasts.
                             for (const char* p = cases()[info.param].name; *p; ++p)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

TEST(StatusParser, FieldsPersistFromBlockToBlock) {
    device_status = sentinel_status();
    auto first = make_block({{0, "c1.5,S2,Z"}});
    auto second = make_block({{0, "d0.5,Z"}});
    EXPECT_TRUE(parse_status_block(first.data()));
    // This block has neither c nor S, so count rate and mode must survive from the first; parsing
    // does not clear the record.
    EXPECT_TRUE(parse_status_block(second.data()));
    EXPECT_EQ(1.5, device_status.count_rate);
    EXPECT_EQ(2, device_status.mode);
    EXPECT_EQ(0.5, device_status.dose_rate);
}

TEST(StatusParser, BlockOfKeyLettersOnlyStaysInside) {
    // No commas: every value runs 40 bytes and drops one, so keys stand at
    // 0, 42, 84, ... 504. The "v" at 504 takes 505..511 as its first value
    // and reads the other two past the end.
    const char keys[] = "ABCDFGLMOPQRSTUVWXYabcdefgklpqstuvxy";
    std::vector<uint8_t> block(STATUS_BLOCK_SIZE);
    // The - 1 leaves out the closing zero, so 36 letters repeat. Keys 42 bytes apart move on by 6
    // letters and meet A, L, S, Y, f and s, which take one value each. Another length could bring
    // up t, u or v early, and their three values would shift the positions.
    for (int i = 0; i < STATUS_BLOCK_SIZE; ++i) block[i] = keys[i % (sizeof keys - 1)];
    // 504 is a multiple of 36, so the pattern alone would put an A here.
    block[504] = 'v';
    device_status = sentinel_status();
    EXPECT_FALSE(parse_status_block(block.data()));
    // The first value is all letters and converts to 0. The other two are read with the block used
    // up, so they are empty and also store 0 instead of leaving 77.
    EXPECT_EQ(0, device_status.production_date[0]);
    EXPECT_EQ(0, device_status.production_date[1]);
    EXPECT_EQ(0, device_status.production_date[2]);
    EXPECT_EQ(0.0, device_status.alpha_threshold);  // the key at 0
}

// Positions at the end of the block, as the value reader leaves them.
TEST(ReadFieldValue, PositionsAroundTheEnd) {
    auto block = make_block({{0, "12,"}, {430, "abc"}, {500, "xyz,"}, {508, "9876"}});
    // `from` is the position before the call and `to` the one after: the value's bytes plus one,
    // be it for the comma, a dropped byte or the block's end. So 430 leads to 430 + 40 + 1 = 471.
    struct Step { int from; const char* text; int to; };
    // The position can pass the end without resting on 512, as from 508 to 513, so a test for the
    // end needs >= and not ==. From 512 on, a call gives an empty text and moves by one.
    const Step steps[] = {
        {0, "12", 3},        // comma consumed
        {500, "xyz", 504},
        {508, "9876", 513},  // ran to byte 511: nothing more consumed
        {511, "6", 513},
        {512, "", 513},      // block used up
        {513, "", 514},
        {514, "", 515},
        // 40 bytes from 430 (the zeros after "abc" included), the 41st dropped.
        {430, "abc", 471},
    };
    for (const Step& s : steps) {
        StatusParser parser{block.data(), s.from, {}};
        // Compared as C text, so the zero bytes copied after "abc" do not show here; the position
        // is what proves that 40 bytes were taken.
        EXPECT_STREQ(s.text, read_field_value(&parser)) << "from " << s.from;
        EXPECT_EQ(s.to, parser.parse_position) << "from " << s.from;
    }
}

TEST(ReadFieldValue, CopiesZeroBytesButTextEndsAtTheFirst) {
    auto block = make_block({{0, "ab\0cd,"s}});
    StatusParser parser{block.data(), 0, {}};
    read_field_value(&parser);
    EXPECT_EQ(6, parser.parse_position);
    // Six bytes take in the terminator after d; a string comparison would stop after "ab".
    EXPECT_EQ(0, std::memcmp(parser.field_text, "ab\0cd", 6));
}

TEST(Conversions, Reals) {
    // The longest valid start of the text counts: "1e+" gives 1 because an exponent without digits
    // is ignored, and "--5" gives 0 because a second sign ends the number. "0x10", "inf" and "nan"
    // are forms that strtod accepts and this reader does not.
    struct { const char* text; double value; } table[] = {
        {"12.5", 12.5},     {"  -1.5e3", -1500}, {"\t+2.5E-1", 0.25}, {".5", 0.5},
        {"5.", 5},          {"1e", 1},           {"1e+", 1},          {"-", 0},
        {"", 0},            {"abc", 0},          {"--5", 0},          {"+-5", 0},
        {"0x10", 0},        {"inf", 0},          {"nan", 0},          {"1,5", 1},
        {"3.25xyz", 3.25},  {"1e-400", 0},       {"007", 7},          {"0.1", 0.1},
    };
    for (const auto& c : table) EXPECT_EQ(c.value, classic_atof(c.text)) << '"' << c.text << '"';
    EXPECT_EQ(HUGE_VAL, classic_atof("1e400"));
    // The exponent alone is too large for 32 bits, so summing its digits in a plain int would
    // overflow. The result is infinite and keeps the sign.
    EXPECT_EQ(-HUGE_VAL, classic_atof("-123456789e999999999999"));
    // -0 compares equal to 0, so EXPECT_EQ could not tell whether the sign was kept.
    EXPECT_TRUE(std::signbit(classic_atof("-0")));
}

TEST(Conversions, Integers) {
    // The sign decides the limit: 2147483648 is one too many as a positive number but valid as a
    // negative one. The row of nines exceeds 64 bits too, so a wider sum alone would not be
    // enough.
    struct { const char* text; int32_t value; } table[] = {
        {"42", 42},     {"  -17", -17},          {"+8x", 8},
        {"", 0},        {"x1", 0},               {"--1", 0},
        {"12.9", 12},   {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN},
        {"99999999999999999999999999999999999999", INT32_MAX},
    };
    for (const auto& c : table) EXPECT_EQ(c.value, classic_atoi(c.text)) << '"' << c.text << '"';
}

}  // namespace
