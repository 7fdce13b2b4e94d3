// The diary's texts byte for byte: head, column row, description, footer and
// the record row of every mode, language and device type.
#include <gtest/gtest.h>

#include <string>

#include "diary/diary.h"
#include "diary/diary_format.h"

// Checks the diary's text builders and its two text inspectors against literals typed out in full,
// so that a single changed byte in the output fails here. The head and column literals serve both
// as expected output and as building blocks for whole diaries. Small builders fill one
// RecordValues per mode, and the row table pairs each with the cells it must print. The later
// tests join such rows with a head, descriptions and the footer, and hand the text to the row
// counter and the diary check.
static const std::string kHeadEnglish =
    "<!DOCTYPE html>\n"
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
    "<title>Diary</title></head><body>\n"
    "<table border=\"1\">\n";
// Language 0. The title is in Windows-1251, the charset the head declares, so one Cyrillic letter
// takes one byte.
static const std::string kHeadRussian =
    "<!DOCTYPE html>\n"
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
    "<title>\xC6\xF3\xF0\xED\xE0\xEB</title></head><body>\n"
    "<table border=\"1\">\n";
// Newlines stand between the cells and after the row, whereas a record row holds none at all.
static const std::string kColumnsEnglish =
    "<tr><td>NN</td>\n<td>Date</td>\n<td>Time</td>\n<td>Mode</td>\n<td>Value</td>\n"
    "<td>Unit</td>\n<td>Disp.(%)</td></tr>\n";
static const std::string kColumnsRussian =
    "<tr><td>NN</td>\n<td>\xC4\xE0\xF2\xE0</td>\n<td>\xC2\xF0\xE5\xEC\xFF</td>\n"
    "<td>\xD0\xE5\xE6\xE8\xEC</td>\n<td>\xC2\xE5\xEB\xE8\xF7\xE8\xED\xE0</td>\n"
    "<td>\xD0\xE0\xE7\xEC.</td>\n<td>\xD1\xF2\xE0\xF2. \xEF\xEE\xE3\xF0.(%)</td></tr>\n";

TEST(DiaryFormat, HeadColumnsDescriptionFooter) {
    EXPECT_EQ(format_header_block(1), kHeadEnglish);
    EXPECT_EQ(format_header_block(0), kHeadRussian);
    EXPECT_EQ(format_header_block(7), kHeadEnglish);  // anything but 0 is English
    EXPECT_EQ(kHeadEnglish.size(), 16u + 87 + 27 + 7 + 19);
    EXPECT_EQ(kHeadRussian.size(), 16u + 87 + 28 + 7 + 19);
    EXPECT_EQ(format_column_row(1), kColumnsEnglish);
    EXPECT_EQ(format_column_row(0), kColumnsRussian);
    EXPECT_EQ(format_description_row("Detection block VRX-660SE , number KT 1234 , produced 15/03/21 , firmware 2.05"),
              "<tr><td colspan = \"7\"><p>Detection block VRX-660SE , number KT 1234 , produced 15/03/21 , "
              "firmware 2.05</p></td></tr>\n");
    EXPECT_EQ(diary_footer(), "</table></body></html>");
    // The constant must equal the length of the three closing tags, 8 + 7 + 7 = 22 bytes.
    EXPECT_EQ(diary_footer().size(), DIARY_FOOTER_SIZE);
    EXPECT_EQ(std::string(diary_footer()).find('\r'), std::string::npos);
}

TEST(DiaryFormat, DescriptionIsEscaped) {
    // The four markup characters turn into entities, while bytes from 0x80 up, here a Cyrillic
    // word, pass unchanged.
    EXPECT_EQ(format_description_row("a<b>&\"c\" \xC1\xEB\xEE\xEA"),
              "<tr><td colspan = \"7\"><p>a&lt;b&gt;&amp;&quot;c&quot; \xC1\xEB\xEE\xEA</p></td></tr>\n");
    // A title that looks like a record row cannot become one.
    EXPECT_EQ(count_record_rows(format_description_row("<tr align = center>")), 0);
}

// Month, day, hour, minute and second have one digit, which makes the zero padding visible:
// 07.03.2026 and 04:05:09.
static RecordValues values(int mode, int language) {
    // Zeroes the measurements and leaves over_threshold false, so a builder sets just what its
    // mode shows.
    RecordValues v{};
    v.mode = mode;
    v.language = language;
    v.device_type = 9;
    v.stat_error = 12;
    v.time = {2026, 3, 7, 4, 5, 9};
    return v;
}

struct RowCase {
    const char* name;
    RecordValues v;
    int number;
    std::string cells;  // between the time cell and the end of the row
};

static RecordValues gamma(int language, double rate) {
    RecordValues v = values(1, language);
    v.dose_rate = rate;
    return v;
}
static RecordValues dose(int language) {
    RecordValues v = values(2, language);
    v.dose = 1.5;
    // In seconds: 600 is printed as "(10 min)" behind the dose.
    v.dose_time = 600;
    return v;
}
static RecordValues scan(int language, int type) {
    RecordValues v = values(0, language);
    // The type picks the unit: 9 shows counts per minute, 2.4 * 60 = 144, while 5 and 3 show the
    // rate per second, rounded to 2.
    v.device_type = type;
    v.count_rate = 2.4;
    return v;
}
static RecordValues flux(int mode, int language, double value) {
    RecordValues v = values(mode, language);
    (mode == 3 ? v.alpha_flux : v.beta_flux) = value;
    return v;
}

TEST(DiaryFormat, RecordRows) {
    // The Gamma rows walk the edges of the scaling. Decimals are chosen before rounding, so 99.99
    // prints as 100.0. 999.8 still prints as 1000 in µSv/h while 999.9 moves on to 1.00 mSv/h, and
    // Sv/h is the last unit, so 2e9 gives 2000. Short values are padded to four characters. Beta
    // 250.5 is an exact tie and goes to the even 250. An unknown mode keeps just the error cell
    // after the time.
    const RowCase cases[] = {
        {"gamma 150", gamma(1, 150), 5, "<td>Gamma</td><td> 150</td><td>\xB5Sv/h</td><td>12</td></tr>"},
        {"gamma 5", gamma(1, 5), 1, "<td>Gamma</td><td>5.00</td><td>\xB5Sv/h</td><td>12</td></tr>"},
        {"gamma 12.34", gamma(1, 12.34), 1, "<td>Gamma</td><td>12.3</td><td>\xB5Sv/h</td><td>12</td></tr>"},
        {"gamma 99.99", gamma(1, 99.99), 1, "<td>Gamma</td><td>100.0</td><td>\xB5Sv/h</td><td>12</td></tr>"},
        {"gamma 999.8", gamma(1, 999.8), 1, "<td>Gamma</td><td>1000</td><td>\xB5Sv/h</td><td>12</td></tr>"},
        {"gamma 999.9", gamma(1, 999.9), 1, "<td>Gamma</td><td>1.00</td><td>mSv/h</td><td>12</td></tr>"},
        {"gamma 1 234 567", gamma(1, 1234567), 1, "<td>Gamma</td><td>1.23</td><td>Sv/h</td><td>12</td></tr>"},
        {"gamma 2e9", gamma(1, 2e9), 1, "<td>Gamma</td><td>2000</td><td>Sv/h</td><td>12</td></tr>"},
        {"gamma ru", gamma(0, 150), 1,
         "<td>\xC3\xE0\xEC\xEC\xE0</td><td> 150</td><td>\xEC\xEA\xC7\xE2/\xF7</td><td>12</td></tr>"},
        {"gamma ru mSv", gamma(0, 1500), 1,
         "<td>\xC3\xE0\xEC\xEC\xE0</td><td>1.50</td><td>\xEC\xC7\xE2/\xF7</td><td>12</td></tr>"},
        {"gamma ru Sv", gamma(0, 15e6), 1,
         "<td>\xC3\xE0\xEC\xEC\xE0</td><td>15.0</td><td>\xC7\xE2/\xF7</td><td>12</td></tr>"},
        {"dose", dose(1), 1, "<td>Dose</td><td>1.50(10 min)</td><td>\xB5Sv</td><td></td></tr>"},
        {"dose ru", dose(0), 1,
         "<td>\xC4\xEE\xE7\xE0</td><td>1.50(10 \xEC\xE8\xED)</td><td>\xEC\xEA\xC7\xE2</td><td></td></tr>"},
        {"scan type 9", scan(1, 9), 1, "<td>Scan</td><td>144</td><td>1/min</td><td>12</td></tr>"},
        {"scan type 5", scan(1, 5), 1, "<td>Scan</td><td>2</td><td>1/sec</td><td>12</td></tr>"},
        {"scan type 3", scan(1, 3), 1, "<td>Scan</td><td>2</td><td>1/sec</td><td>12</td></tr>"},
        {"scan ru type 9", scan(0, 9), 1,
         "<td>\xCF\xEE\xE8\xF1\xEA</td><td>144</td><td>1/\xEC\xE8\xED</td><td>12</td></tr>"},
        {"scan ru type 5", scan(0, 5), 1,
         "<td>\xCF\xEE\xE8\xF1\xEA</td><td>2</td><td>1/\xF1\xE5\xEA</td><td>12</td></tr>"},
        {"alpha", flux(3, 1, 17.4), 1, "<td>Alpha</td><td>17</td><td>1/min&#183;cm&#178;</td><td>12</td></tr>"},
        {"alpha ru", flux(3, 0, 17.4), 1,
         "<td>\xC0\xEB\xFC\xF4\xE0</td><td>17</td><td>1/\xEC\xE8\xED&#183;\xF1\xEC&#178;</td><td>12</td></tr>"},
        {"beta", flux(4, 1, 250.5), 1, "<td>Beta</td><td>250</td><td>1/min&#183;cm&#178;</td><td>12</td></tr>"},
        {"beta ru", flux(4, 0, 3), 1,
         "<td>\xC1\xE5\xF2\xE0</td><td>3</td><td>1/\xEC\xE8\xED&#183;\xF1\xEC&#178;</td><td>12</td></tr>"},
        {"mode 7", values(7, 1), 1, "<td>12</td></tr>"},
        {"mode -1", values(-1, 0), 1, "<td>12</td></tr>"},
    };
    for (const RowCase& c : cases) {
        std::string expected = "<tr align = center><td>" + std::to_string(c.number) +
                               "</td><td>07.03.2026</td><td>04:05:09</td>" + c.cells;
        EXPECT_EQ(format_record_row(c.number, c.v), expected) << c.name;
    }
}

TEST(DiaryFormat, RedRowDiffersOnlyInItsOpener) {
    RecordValues v = gamma(1, 150);
    std::string normal = format_record_row(3, v);
    v.over_threshold = true;
    std::string red = format_record_row(3, v);
    // These stop the test on failure, since substr below throws when its start lies past the end.
    ASSERT_TRUE(normal.starts_with("<tr align = center>"));
    ASSERT_TRUE(red.starts_with("<tr style=\"color: #FF0000\">"));
    // 27 and 19 are the lengths of the red and the normal opener.
    EXPECT_EQ(red.substr(27), normal.substr(19));
}

TEST(DiaryFormat, RowHasNoLengthLimit) {
    RecordValues v = scan(1, 5);
    // In fixed notation 1e300 has 301 digits. Type 5 keeps the value from being multiplied by 60
    // first.
    v.count_rate = 1e300;
    std::string row = format_record_row(1, v);
    // Skips the 17 characters searched for, to the first digit of the value.
    size_t cell = row.find("<td>Scan</td><td>") + 17;
    EXPECT_EQ(row.find("</td>", cell) - cell, 301u);
    EXPECT_TRUE(row.ends_with("<td>1/sec</td><td>12</td></tr>"));
}

TEST(DiaryFormat, CountRecordRows) {
    RecordValues v = gamma(1, 150);
    std::string text = kHeadEnglish + kColumnsEnglish + format_description_row("one");
    for (int i = 1; i <= 7; ++i) {
        // Rows 2, 5 and 6 are red, so both openers must add up to the seven.
        v.over_threshold = i == 2 || i == 5 || i == 6;
        text += format_record_row(i, v);
        if (i == 3 || i == 6) text += format_description_row("another");
    }
    text += diary_footer();
    EXPECT_EQ(count_record_rows(text), 7);
    EXPECT_EQ(count_record_rows(""), 0);
    EXPECT_EQ(count_record_rows("<tr align = cente"), 0);
    // Openers are counted, not complete rows: neither of these has a cell or an end.
    EXPECT_EQ(count_record_rows("<tr style=\"color: #FF0000\"><tr align = center>"), 2);
}

TEST(DiaryFormat, WhatCountsAsADiary) {
    std::string diary = kHeadEnglish + kColumnsEnglish + format_description_row("x") + "</table></body></html>";
    EXPECT_TRUE(diary_text_is_diary(diary));
    // The head is not required; the footer alone is enough.
    EXPECT_TRUE(diary_text_is_diary("</table></body></html>"));
    EXPECT_FALSE(diary_text_is_diary(""));
    EXPECT_FALSE(diary_text_is_diary("<html><body><p>hello</p></body></html>"));
    EXPECT_FALSE(diary_text_is_diary(diary.substr(0, diary.size() - 22)));       // footer edited away
    EXPECT_FALSE(diary_text_is_diary(diary + "\n"));                             // something after it
    EXPECT_FALSE(diary_text_is_diary(diary.substr(0, diary.size() - 1)));        // cut short
    // The first table end in the text has to be the footer's own.
    EXPECT_FALSE(diary_text_is_diary("<table></table>" + diary));                // an earlier table end
    // Replaces the last 7 characters, the closing html tag; the match is case-sensitive.
    EXPECT_FALSE(diary_text_is_diary(diary.substr(0, diary.size() - 7) + "</HTML>"));
}
