// The instrument's description: caption and diary description row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/device_status.h"
#include "present/cp1251.h"
#include "present/device_title.h"

namespace {

// Dates are stored as year, month, day, so 21, 3, 15 comes out as 15/03/21 in the titles below.
// strncpy writes no terminator when the source fills all FIELD_TEXT_MAX bytes; the zeroed struct
// already holds one behind them.
DeviceStatus instrument(int type, int serial, const char* firmware) {
    DeviceStatus s{};
    s.device_type = type;
    s.serial_number = serial;
    s.production_date[0] = 21;
    s.production_date[1] = 3;
    s.production_date[2] = 15;
    std::strncpy(s.firmware_version, firmware, FIELD_TEXT_MAX);
    return s;
}

// The buffer starts full of 'x', so leftover bytes or a missing terminator would show up in the
// returned string instead of being hidden by a stack that happened to be zero.
std::string title(const DeviceStatus& s, int language) {
    char out[DEVICE_TITLE_SIZE];
    std::memset(out, 'x', sizeof out);
    format_device_title(s, language, out, DEVICE_TITLE_SIZE);
    return out;
}

struct Case { int type; int language; const char* expected; };

TEST(DeviceTitle, NamesPrefixesAndDatesInBothLanguages) {
    static constexpr auto ru9 = cp1251("Блок детектирования ВРХ-660СЕ , номер КТ 1234 , изготовлен 15/03/21 , версия ПО 2.05");
    static constexpr auto ru5 = cp1251("Блок детектирования ВРХ-550ГЕ , номер КР 1234 , изготовлен 15/03/21 , версия ПО 2.05");
    static constexpr auto ru1 = cp1251("ВРХ-110ГС , номер 1234 , изготовлен 15/03/21 , версия ПО 2.05");
    const Case cases[] = {
        {9, 1, "Detection block VRX-660SE , number KT 1234 , produced 15/03/21 , firmware 2.05"},
        {9, 0, ru9.c_str()},
        {5, 1, "Detection block VRX-550GE , number KR 1234 , produced 15/03/21 , firmware 2.05"},
        {5, 0, ru5.c_str()},
        {1, 0, ru1.c_str()},
        {0, 1, "SIMULATOR , number 1234 , produced 15/03/21 , firmware 2.05"},
        {8, 1, "VRX-440N1T , number 1234 , produced 15/03/21 , firmware 2.05"},
        // No name and no prefix outside the table, and for type 7.
        {7, 1, " , number 1234 , produced 15/03/21 , firmware 2.05"},
        {10, 1, " , number 1234 , produced 15/03/21 , firmware 2.05"},
        {-3, 1, " , number 1234 , produced 15/03/21 , firmware 2.05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title(instrument(c.type, 1234, "2.05"), c.language), c.expected)
            << "type " << c.type << " language " << c.language;
    }
}

// Language 0 alone selects Russian. Both a too large code (5) and a negative one (-1) must fall to
// English without reading outside a table.
TEST(DeviceTitle, AnyLanguageButRussianIsEnglish) {
    EXPECT_EQ(title(instrument(3, 7, "1.0"), 5), "VRX-220N , number 7 , produced 15/03/21 , firmware 1.0");
    EXPECT_EQ(title(instrument(3, 7, "1.0"), -1), "VRX-220N , number 7 , produced 15/03/21 , firmware 1.0");
}

TEST(DeviceTitle, OverlongTextIsCutAtNinetyNineBytes) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. It
    // gives each number its longest form, 11 characters.
    DeviceStatus s = instrument(9, -2147483647 - 1, "");
    s.production_date[0] = s.production_date[1] = s.production_date[2] = -2147483647 - 1;
    // memset leaves no terminator, so the next line sets it at the field's last index.
    std::memset(s.firmware_version, 'F', FIELD_TEXT_MAX);
    s.firmware_version[FIELD_TEXT_MAX] = 0;
    std::string t = title(s, 1);
    ASSERT_EQ(t.size(), 99u);
    std::string full = "Detection block VRX-660SE , number KT -2147483648 , produced "
                       "-2147483648/-2147483648/-2147483648 , firmware " + std::string(FIELD_TEXT_MAX, 'F');
    // The text up to "produced " takes 61 characters and the three date parts with two slashes 35,
    // which makes 96. The cut at 99 therefore keeps just " , " of " , firmware " and drops the
    // rest.
    EXPECT_EQ(t, full.substr(0, 99));
}

// The size passed counts the terminator: 8 bytes hold the seven characters "Detecti" and a zero.
TEST(DeviceTitle, SmallBufferStaysTerminated) {
    char out[8];
    format_device_title(instrument(9, 1234, "2.05"), 1, out, sizeof out);
    EXPECT_STREQ(out, "Detecti");
}

}  // namespace
