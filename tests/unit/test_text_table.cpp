// The text table's bytes: slot offsets, terminators, padding and a few
// Cyrillic texts against hand-written Windows-1251 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/device_status.h"
#include "present/text_table.h"

namespace {

// Each row holds two slots, Russian first and then English, so the slot index is 2 * row +
// language. Row 66 with language 1 gives slot 133, at byte 133 * 32 = 4256. Unlike lookup_text_in,
// this helper does not fold other language values to English, so language must be 0 or 1.
const unsigned char* slot(int row, int language) {
    return TextTable + (2 * row + language) * TEXT_SLOT;
}

// Wrapped in std::string because EXPECT_EQ on two char pointers would compare addresses, not text.
std::string bytes(const char* s) { return std::string(s); }

TEST(TextTable, IsOneBlockOf67RowsOf64Bytes) {
    EXPECT_EQ(sizeof TextTable, 67u * 64u);
    // Comparing pointers shows that the lookup returns an address inside the table and not a copy.
    EXPECT_EQ(lookup_text_in(TXT_GAMMA, 0), reinterpret_cast<const char*>(TextTable));
    EXPECT_EQ(lookup_text_in(TXT_GAMMA, 1), reinterpret_cast<const char*>(TextTable + 32));
    EXPECT_EQ(lookup_text_in(TXT_SERIAL_PREFIX_9, 1),
              reinterpret_cast<const char*>(TextTable + (2 * 66 + 1) * 32));
}

TEST(TextTable, EverySlotIsTerminatedWithinItsBytesAndZeroPadded) {
    int longest = 0;
    for (int s = 0; s < 2 * TEXT_ROWS; ++s) {
        const unsigned char* p = TextTable + s * TEXT_SLOT;
        int n = 0;
        while (n < TEXT_SLOT && p[n] != 0) ++n;
        // The scan checks its bound before reading, so an unterminated slot ends with n at 32 and
        // never reads its neighbour.
        ASSERT_LT(n, TEXT_SLOT) << "slot " << s << " has no terminator";
        EXPECT_GT(n, 0) << "slot " << s << " is empty";
        // Starts at n, so the terminator itself is checked along with the padding after it.
        for (int k = n; k < TEXT_SLOT; ++k) EXPECT_EQ(p[k], 0) << "slot " << s << " byte " << k;
        if (n > longest) longest = n;
    }
    EXPECT_EQ(longest, 29);
}

TEST(TextTable, LongestTextsAreWhole) {
    // The first element names std::pair to fix the list's element type; the bare braces after it
    // convert to that type.
    for (auto [id, language] : {std::pair{TXT_DEVICE_TYPE_5, 0}, {TXT_WRITE_ON_CROSSING, 0},
                                 {TXT_DEVICE_TYPE_9, 0}, {TXT_WRITE_ON_CROSSING, 1}}) {
        const unsigned char* p = slot(id, language);
        // A 29-byte text fills bytes 0 to 28, which puts its terminator at 29 and leaves two more
        // zero bytes in the slot.
        EXPECT_NE(p[28], 0) << id;
        EXPECT_EQ(p[29], 0) << id;
        EXPECT_EQ(std::strlen(lookup_text_in(id, language)), 29u) << id;
        char copy[32];
        std::memcpy(copy, p, 32);
        EXPECT_EQ(std::strcmp(copy, lookup_text_in(id, language)), 0);
    }
    EXPECT_EQ(bytes(lookup_text_in(TXT_WRITE_ON_CROSSING, 1)), "Write when threshold crossing");
    // "Блок детектирования ВРХ-550ГЕ"
    EXPECT_EQ(bytes(lookup_text_in(TXT_DEVICE_TYPE_5, 0)),
              "\xC1\xEB\xEE\xEA \xE4\xE5\xF2\xE5\xEA\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xFF "
              "\xC2\xD0\xD5-550\xC3\xC5");
}

TEST(TextTable, TitlePiecesKeepTheirBlanks) {
    EXPECT_EQ(bytes(lookup_text_in(TXT_TITLE_NUMBER, 1)), " , number ");
    // Eleven bytes are the ten of the text, its blanks included, plus the terminator.
    EXPECT_EQ(std::memcmp(slot(TXT_TITLE_NUMBER, 1), " , number \0", 11), 0);
    EXPECT_EQ(slot(TXT_TITLE_NUMBER, 1)[10], 0);
    // " , номер "
    EXPECT_EQ(bytes(lookup_text_in(TXT_TITLE_NUMBER, 0)), " , \xED\xEE\xEC\xE5\xF0 ");
    EXPECT_EQ(bytes(lookup_text_in(TXT_TITLE_FIRMWARE, 0)), " , \xE2\xE5\xF0\xF1\xE8\xFF \xCF\xCE ");
    // The two prefixes differ in spacing: "Дисп. = " and "Disp.= ".
    EXPECT_EQ(bytes(lookup_text_in(TXT_DISP_PREFIX, 0)), "\xC4\xE8\xF1\xEF. = ");
    EXPECT_EQ(bytes(lookup_text_in(TXT_DISP_PREFIX, 1)), "Disp.= ");
}

TEST(TextTable, CyrillicIsWindows1251) {
    EXPECT_EQ(bytes(lookup_text_in(TXT_GAMMA, 0)), "\xC3\xE0\xEC\xEC\xE0");  // Гамма
    EXPECT_EQ(bytes(lookup_text_in(TXT_UNIT_USV_H, 0)), "\xEC\xEA\xC7\xE2/\xF7");  // мкЗв/ч
    EXPECT_EQ(bytes(lookup_text_in(TXT_SUB_BACKGROUND, 0)),
              "\xC2\xFB\xF7\xE8\xF2\xE0\xF2\xFC \xF4\xEE\xED");  // Вычитать фон
    EXPECT_EQ(bytes(lookup_text_in(TXT_DAC, 0)), "\xD6\xC0\xCF");  // ЦАП
    EXPECT_EQ(bytes(lookup_text_in(TXT_LANGUAGE, 0)), "\xDF\xE7\xFB\xEA");  // Язык
    EXPECT_EQ(bytes(lookup_text_in(TXT_SERIAL_PREFIX_9, 0)), "\xCA\xD2");  // КТ
}

TEST(TextTable, BulletIsTheSingleByte0x95) {
    // The literal is split after \x95 because c is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(bytes(lookup_text_in(TXT_UNIT_PER_MIN_CM, 1)), "1/min\x95" "cm");
    EXPECT_EQ(bytes(lookup_text_in(TXT_UNIT_PER_MIN_CM, 0)), "1/\xEC\xE8\xED\x95\xF1\xEC");
    // The slot is read as unsigned char, so the byte compares as 0x95 even where plain char is
    // signed.
    EXPECT_EQ(slot(TXT_UNIT_PER_MIN_CM, 1)[5], 0x95);
}

TEST(TextTable, LatinRowsAreTheSameInBothSlots) {
    // Compares whole slots, padding included.
    for (TextId id : {TXT_DEVICE_TYPE_2, TXT_DEVICE_TYPE_3, TXT_DEVICE_TYPE_4, TXT_DEVICE_TYPE_8})
        EXPECT_EQ(std::memcmp(slot(id, 0), slot(id, 1), TEXT_SLOT), 0) << id;
    EXPECT_EQ(bytes(lookup_text_in(TXT_DEVICE_TYPE_8, 0)), "VRX-440N1T");
}

TEST(TextTable, LookupFollowsTheInstrumentsLanguage) {
    // device_status is shared by the whole test program, so the language is put back at the end.
    // The EXPECT checks do not return early, so the restore is reached.
    const int saved = device_status.language;
    device_status.language = 0;
    EXPECT_EQ(bytes(lookup_text(TXT_GAMMA)), "\xC3\xE0\xEC\xEC\xE0");
    device_status.language = 1;
    EXPECT_EQ(bytes(lookup_text(TXT_GAMMA)), "Gamma");
    // Anything but 0 is English and stays inside the row asked for.
    for (int language : {2, 5, -1, -2, -1000000}) {
        device_status.language = language;
        EXPECT_EQ(lookup_text(TXT_DOSE), reinterpret_cast<const char*>(slot(TXT_DOSE, 1))) << language;
        // TXT_GAMMA is row 0, so a negative language used directly as an index would point before
        // the table.
        EXPECT_EQ(lookup_text_in(TXT_GAMMA, language), reinterpret_cast<const char*>(slot(TXT_GAMMA, 1)));
    }
    device_status.language = saved;
}

}  // namespace
