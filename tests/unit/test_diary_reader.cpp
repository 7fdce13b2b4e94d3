// The diary reader against the program's own writer: every mode, language
// and red/normal row read back and written again byte for byte; values in
// their fixed units; the same pieces in any chunking; broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "diary/diary_csv.h"
#include "diary/diary_format.h"
#include "diary/diary_reader.h"
#include "diary/diary_record_row.h"

namespace {

// Collects what the reader reports through its hooks, so that a test can look at it after the
// reading has ended. The malformed entries pair the offset of a finding with its reason.
struct Seen {
    std::vector<DiaryKeptRecord> kept;  // records outlive their call
    std::vector<DiaryRecord> records;   // views into kept
    std::vector<std::string> descriptions;
    std::vector<std::pair<uint64_t, std::string>> malformed;
    std::string pieces;        // every piece as "kind@offset:bytes|"
    std::string joined;        // the pieces' bytes put together
};

// The record handed to a hook is made of views that need not last beyond the call, so
// diary_record_keep first makes a copy in kept, and the record stored for the tests is the one
// that belongs to that copy.
void on_record(void* ctx, const DiaryRecord& r) {
    Seen* s = static_cast<Seen*>(ctx);
    s->kept.emplace_back();
    diary_record_keep(r, &s->kept.back());
    s->records.push_back(s->kept.back().record);
}
void on_description(void* ctx, uint64_t, const std::string& text) {
    static_cast<Seen*>(ctx)->descriptions.push_back(text);
}
void on_malformed(void* ctx, uint64_t offset, const char* why) {
    static_cast<Seen*>(ctx)->malformed.emplace_back(offset, why);
}
// Adding up the bytes lets a test compare joined with the input, which shows whether the reader
// passed on everything, broken rows included, without loss or repetition.
void on_piece(void* ctx, DiaryPiece kind, uint64_t offset, std::string_view bytes) {
    Seen* s = static_cast<Seen*>(ctx);
    s->pieces += std::to_string(kind) + "@" + std::to_string(offset) + ":" + std::string(bytes) + "|";
    s->joined += bytes;
}

// Feeds text in chunks of the given sizes (cycled); 0 = all at once.
Seen read_text(const std::string& text, DiaryReader* r, std::vector<size_t> chunks = {0}) {
    Seen seen;
    // The hooks point at the local seen, so after the return the reader must not be fed again
    // before another init. Its summary fields may still be read, and many tests do so.
    diary_reader_init(r, DiaryReaderHooks{&seen, on_record, on_description, on_malformed, on_piece});
    size_t at = 0, k = 0;
    while (at < text.size()) {
        size_t n = chunks[k++ % chunks.size()];
        // A size of 0 or one beyond the end becomes the rest of the text, so the loop always moves
        // on. An empty text is never fed at all and goes straight to the finish.
        if (n == 0 || n > text.size() - at) n = text.size() - at;
        diary_reader_feed(r, text.data() + at, n);
        at += n;
    }
    // Only here does the reader learn that no more bytes will come, so a row or footer cut off by
    // the end can be judged only now.
    diary_reader_finish(r);
    return seen;
}

// The base record of the tests. All measured values start at zero, and the fixed time lets the
// tests expect the same date and time cells everywhere.
RecordValues values(int mode, int language, bool red) {
    RecordValues v{};
    v.mode = mode;
    v.language = language;
    v.device_type = 9;
    v.stat_error = 12;
    v.over_threshold = red;
    v.time = {2026, 12, 22, 8, 11, 52};
    return v;
}

// A whole diary in the writer's order. Tests also use its length to find offsets: with empty rows
// and without the footer, it ends just where the first record row begins.
std::string diary_of(int language, const std::string& rows, const char* description = "Detector 1, No 42") {
    return format_header_block(language) + format_column_row(language) + format_description_row(description) +
           rows + std::string(diary_footer());
}

// UTF-8 of the units back to the diary's bytes: Cyrillic and µ as Windows-1251,
// · and ² as the references the writer uses.
std::string to_diary_bytes(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        // Two-byte sequences are enough for the letters and signs that occur in units. For example
        // D0 B7 gives 0x437, and the line below turns that into 0xE7, since this stretch of
        // Cyrillic lies in the same order in both encodings.
        unsigned c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        if (c >= 0x410 && c <= 0x44F) out += static_cast<char>(c - 0x410 + 0xC0);
        else if (c == 0xB5) out += '\xB5';
        else if (c == 0xB7) out += "&#183;";
        else if (c == 0xB2) out += "&#178;";
        else ADD_FAILURE() << "unexpected character " << c;
    }
    return out;
}

// The mode must be 0 to 4 for Russian, because it indexes the table directly. The caller gets here
// only for rows with a mode cell.
const char* mode_cell(int mode, int language) {
    static const char* const ru[5] = {"\xCF\xEE\xE8\xF1\xEA", "\xC3\xE0\xEC\xEC\xE0", "\xC4\xEE\xE7\xE0",
                                      "\xC0\xEB\xFC\xF4\xE0", "\xC1\xE5\xF2\xE0"};
    return language == 0 ? ru[mode] : diary_mode_name(mode);
}

// The row written again from nothing but the record's fields.
std::string rebuild(const DiaryRecord& r) {
    // The opener is the only place where a row shows that it was over the threshold.
    std::string s = r.over_threshold ? "<tr style=\"color: #FF0000\">" : "<tr align = center>";
    char cells[128];
    std::snprintf(cells, sizeof cells, "<td>%s</td><td>%02d.%02d.%04d</td><td>%02d:%02d:%02d</td>",
                  std::string(r.number).c_str(), r.day, r.month, r.year, r.hour, r.minute, r.second);
    s += cells;
    std::string error(r.stat_error);
    // The shorter forms leave cells out from the middle: four cells have neither mode, value nor
    // unit, five have the mode only. The error cell stays last in every form.
    if (r.cell_count == 4) return s + "<td>" + error + "</td></tr>";
    s += std::string("<td>") + mode_cell(r.mode, r.language) + "</td>";
    if (r.cell_count == 5) return s + "<td>" + error + "</td></tr>";
    std::string value(r.value);
    // The record's value comes without the blanks that the writer puts in front of short gamma
    // values, so they are put back here: "150" becomes four characters wide again.
    if (r.mode == DIARY_MODE_GAMMA && value.size() < 4) value.insert(0, 4 - value.size(), ' ');
    // The minutes are no cell of their own but stand in brackets right after the dose, as in
    // "1.50(10 min)", with the word for minutes in the row's language.
    if (r.mode == DIARY_MODE_DOSE)
        value += "(" + std::string(r.dose_minutes) + (r.language == 0 ? " \xEC\xE8\xED)" : " min)");
    s += "<td>" + value + "</td><td>" + to_diary_bytes(std::string(r.unit)) + "</td>";
    return s + "<td>" + error + "</td></tr>";
}

// One input for the writer and the normalized result expected from the reader. The result is
// worked out from the printed cell, so it carries the rounding of the print and may differ from
// the input.
struct ValueCase {
    const char* name;
    int mode;
    int device_type;
    double value;              // the DeviceStatus field the mode shows
    bool normalized;           // a finite normalized value is expected
    double normalized_value;
    const char* normalized_unit;
};

// Some expected numbers differ from the input: 1234567 is printed as 1.23 Sv/h and comes back as
// 1230000. A scan of 2.4 is printed as 144 per minute for device type 9 and returns as 2.4, but
// for type 5 it is printed as a whole 2 per second and stays 2. Infinite values, nan and unknown
// modes have no normalized value.
const ValueCase kValues[] = {
    {"gamma 150", 1, 9, 150, true, 150, "\xC2\xB5Sv/h"},
    {"gamma 5", 1, 9, 5, true, 5, "\xC2\xB5Sv/h"},
    {"gamma 999.9 is 1.00 mSv/h", 1, 9, 999.9, true, 1000, "\xC2\xB5Sv/h"},
    {"gamma 1234567 is 1.23 Sv/h", 1, 9, 1234567, true, 1230000, "\xC2\xB5Sv/h"},
    {"gamma 2e9", 1, 9, 2e9, true, 2e9, "\xC2\xB5Sv/h"},
    {"gamma 1e300 (inf in single precision)", 1, 9, 1e300, false, 0, "\xC2\xB5Sv/h"},
    {"gamma nan", 1, 9, NAN, false, 0, "\xC2\xB5Sv/h"},
    {"dose 1.5", 2, 9, 1.5, true, 1.5, "\xC2\xB5Sv"},
    {"dose 1e300", 2, 9, 1e300, true, 1e300, "\xC2\xB5Sv"},
    {"scan per minute", 0, 9, 2.4, true, 2.4, "1/s"},
    {"scan per second", 0, 5, 2.4, true, 2, "1/s"},
    {"scan other type", 0, 3, 7, true, 7, "1/s"},
    {"scan inf", 0, 5, INFINITY, false, 0, "1/s"},
    {"scan -inf", 0, 9, -INFINITY, false, 0, "1/s"},
    {"alpha", 3, 9, 17.4, true, 17, "1/(min\xC2\xB7" "cm\xC2\xB2)"},
    {"beta 1e300", 4, 9, 1e300, true, 1e300, "1/(min\xC2\xB7" "cm\xC2\xB2)"},
    {"mode 7", 7, 9, 1, false, 0, ""},
    {"mode -1", -1, 9, 1, false, 0, ""},
};

RecordValues values_of(const ValueCase& c, int language, bool red) {
    RecordValues v = values(c.mode, language, red);
    v.device_type = c.device_type;
    // All the measured fields get the same number, so the case does not need to know which of them
    // the writer picks for its mode.
    v.dose_rate = v.dose = v.count_rate = v.alpha_flux = v.beta_flux = c.value;
    // In seconds; a dose row shows it as 10 minutes.
    v.dose_time = 600;
    return v;
}

}  // namespace

// The 18 cases in two languages and two colours give 72 rows. The main check is that the row can
// be rebuilt from the record alone, so a field that was lost or changed in reading shows up as a
// difference in bytes.
TEST(DiaryReader, EveryModeLanguageAndColourReadsBackToTheSameRow) {
    for (const ValueCase& c : kValues) {
        for (int language = 0; language < 2; ++language) {
            for (bool red : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (language ? " en" : " ru") + (red ? " red" : ""));
                std::string row = format_record_row(41, values_of(c, language, red));
                DiaryReader reader;
                Seen seen = read_text(diary_of(language, row), &reader);
                ASSERT_EQ(seen.records.size(), 1u);
                // The message is evaluated only when the check fails, and then the list has a
                // first entry.
                EXPECT_TRUE(seen.malformed.empty()) << seen.malformed[0].second;
                const DiaryRecord& r = seen.records[0];
                EXPECT_EQ(rebuild(r), row);
                EXPECT_EQ(r.over_threshold, red);
                EXPECT_EQ(r.language, language);
                // The writer has no name for modes outside 0 to 4, and the reader reports such
                // rows as having no mode.
                EXPECT_EQ(r.mode, c.mode >= 0 && c.mode <= 4 ? c.mode : DIARY_MODE_NONE);
                EXPECT_EQ(r.number, "41");
                // Date and time are each packed into one number to be checked at once: 8:11:52
                // becomes 81152.
                EXPECT_EQ(r.year * 10000 + r.month * 100 + r.day, 20261222);
                EXPECT_EQ(r.hour * 10000 + r.minute * 100 + r.second, 81152);
                EXPECT_EQ(r.have_normalized, c.normalized);
                if (c.normalized) {
                    // The margin is relative because the values run from 1.5 to 1e300; it leaves
                    // room for the rounding in scaling by the unit.
                    EXPECT_NEAR(r.normalized_value, c.normalized_value, std::abs(c.normalized_value) * 1e-12);
                }
                EXPECT_EQ(r.normalized_unit, c.normalized_unit);
                EXPECT_EQ(r.instrument, "Detector 1, No 42");
                EXPECT_EQ(r.offset, diary_of(language, "").size() - diary_footer().size());
                EXPECT_EQ(seen.joined, diary_of(language, row));
            }
        }
    }
}

// Rows older writers made: Scan of another device type with neither value
// nor unit, and rows of an unknown mode under a head of either language.
TEST(DiaryReader, FiveAndFourCellRows) {
    const std::string five_en = "<tr align = center><td>3</td><td>01.02.2026</td><td>03:04:05</td><td>Scan</td><td>9</td></tr>";
    const std::string five_ru = "<tr style=\"color: #FF0000\"><td>4</td><td>01.02.2026</td><td>03:04:05</td>"
                                "<td>\xCF\xEE\xE8\xF1\xEA</td><td>nan</td></tr>";
    const std::string four = "<tr align = center><td>5</td><td>01.02.2026</td><td>03:04:06</td><td>-0</td></tr>";
    // Both heads are tried because only the four-cell row should depend on them. The other two
    // tell their language by the name in their mode cell.
    for (int head = 0; head < 2; ++head) {
        DiaryReader reader;
        Seen seen = read_text(diary_of(head, five_en + five_ru + four), &reader);
        ASSERT_EQ(seen.records.size(), 3u);
        EXPECT_TRUE(seen.malformed.empty());
        EXPECT_EQ(seen.records[0].cell_count, 5);
        EXPECT_EQ(seen.records[0].mode, DIARY_MODE_SCAN);
        EXPECT_EQ(seen.records[0].language, 1);
        EXPECT_FALSE(seen.records[0].have_normalized);
        EXPECT_EQ(seen.records[0].stat_error, "9");
        EXPECT_EQ(seen.records[1].language, 0);
        EXPECT_EQ(seen.records[2].cell_count, 4);
        EXPECT_EQ(seen.records[2].mode, DIARY_MODE_NONE);
        // Without a mode cell the row itself gives no hint of its language, so the head's is
        // taken.
        EXPECT_EQ(seen.records[2].language, head);
        EXPECT_EQ(rebuild(seen.records[0]), five_en);
        EXPECT_EQ(rebuild(seen.records[1]), five_ru);
        EXPECT_EQ(rebuild(seen.records[2]), four);
        EXPECT_EQ(reader.record_count, 3u);
    }
}

TEST(DiaryReader, SummaryOfASoundDiary) {
    // The second row is in English under a Russian head. The reader's own language stays that of
    // the head.
    std::string rows = format_record_row(1, values(1, 0, false)) + format_record_row(2, values(2, 1, true));
    std::string text = diary_of(0, rows) ;
    DiaryReader reader;
    Seen seen = read_text(text, &reader);
    EXPECT_TRUE(reader.head_is_diary);
    EXPECT_EQ(reader.language, 0);
    EXPECT_EQ(reader.record_count, 2u);
    EXPECT_EQ(reader.malformed_count, 0u);
    // The footer is 22 bytes long, so this is where its first byte stands.
    EXPECT_EQ(reader.footer_offset, text.size() - 22);
    EXPECT_TRUE(reader.footer_whole);
    EXPECT_EQ(reader.after_footer_offset, DIARY_NO_OFFSET);
    EXPECT_EQ(reader.size, text.size());
    EXPECT_FALSE(reader.gave_up);
    ASSERT_EQ(seen.descriptions.size(), 1u);
}

// A description holds for the records after it until the next one replaces it, so the two records
// name different instruments although they are in the same diary.
TEST(DiaryReader, DescriptionsAreResolvedAndFollowTheRows) {
    std::string text = format_header_block(1) + format_column_row(1) + format_description_row("A & B <1>") +
                       format_record_row(1, values(1, 1, false)) +
                       format_description_row("\xC1\xEB\xEE\xEA \xB9 7 \"x\"") +
                       format_record_row(2, values(1, 1, false)) + std::string(diary_footer());
    DiaryReader reader;
    Seen seen = read_text(text, &reader);
    ASSERT_EQ(seen.records.size(), 2u);
    EXPECT_EQ(seen.records[0].instrument, "A & B <1>");
    EXPECT_EQ(seen.records[1].instrument, "\xD0\x91\xD0\xBB\xD0\xBE\xD0\xBA \xE2\x84\x96 7 \"x\"");  // Блок № 7 "x"
    EXPECT_EQ(seen.descriptions.size(), 2u);
}

TEST(DiaryReader, TextToUtf8) {
    // The literal is split after B7 because the "c" of "cm" is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(diary_text_to_utf8("1/min&#183;cm&#178;"), "1/min\xC2\xB7" "cm\xC2\xB2");
    EXPECT_EQ(diary_text_to_utf8("\xB5Sv \xEC\xEA\xC7\xE2"), "\xC2\xB5Sv \xD0\xBC\xD0\xBA\xD0\x97\xD0\xB2");
    EXPECT_EQ(diary_text_to_utf8("&amp;&lt;&gt;&quot;&#x41;&#65;"), "&<>\"AA");
    // A reference that cannot be understood stays as it is written, while a numeric one that names
    // no usable character becomes U+FFFD.
    EXPECT_EQ(diary_text_to_utf8("&bogus; &#; &#0; &#99999999;"), "&bogus; &#; \xEF\xBF\xBD \xEF\xBF\xBD");
    // Byte 0x98 has no character in Windows-1251 and becomes U+FFFD. The other three lie outside
    // the main run of letters, so a single shift for all of Cyrillic would get them wrong.
    EXPECT_EQ(diary_text_to_utf8("\x98\xA8\xB8\x88"), "\xEF\xBF\xBD\xD0\x81\xD1\x91\xE2\x82\xAC");
}

struct BrokenCase {
    const char* name;
    std::string row;    // put between the description row and the footer
    const char* why;    // expected reason, "" when the row reads as a record
};

// The broken row stands between two good ones, so each case shows the reason and the offset of the
// finding, and also that the reader finds its way back to the next row.
TEST(DiaryReader, MalformedRowsAreReportedWithTheirOffset) {
    const std::string d = "<td>01.02.2026</td><td>03:04:05</td>";
    // Two number cases mark the limits of a value: 1e300 is refused because of its exponent, while
    // 301 nines are accepted as plain digits that still fit a double. The year of many digits must
    // be refused as a date and not wrap round to some other year.
    const BrokenCase cases[] = {
        {"unknown opener", "<tr class=x><td>1</td></tr>", "not a row the diary writes"},
        {"six cells", "<tr align = center><td>1</td>" + d + "<td>Gamma</td><td>1</td><td>12</td></tr>",
         "a record row has 7, 5 or 4 cells"},
        {"nine cells", "<tr align = center><td>1</td>" + d + "<td>1</td><td>1</td><td>1</td><td>1</td><td>1</td><td>1</td></tr>",
         "too many cells for a record row"},
        {"number", "<tr align = center><td>x1</td>" + d + "<td>12</td></tr>", "record number is not a whole number"},
        {"date", "<tr align = center><td>1</td><td>31.13.2026</td><td>03:04:05</td><td>12</td></tr>",
         "date is not a day.month.year date"},
        {"date of many digits", "<tr align = center><td>1</td><td>01.02.99999999999999</td><td>03:04:05</td><td>12</td></tr>",
         "date is not a day.month.year date"},
        {"time", "<tr align = center><td>1</td><td>01.02.2026</td><td>24:00:00</td><td>12</td></tr>",
         "time is not an hour:minute:second time"},
        {"mode", "<tr align = center><td>1</td>" + d + "<td>Delta</td><td>1</td><td>1/sec</td><td>12</td></tr>",
         "unknown mode"},
        {"unit of another mode", "<tr align = center><td>1</td>" + d + "<td>Gamma</td><td>1</td><td>1/sec</td><td>12</td></tr>",
         "unit does not belong to the mode"},
        {"value", "<tr align = center><td>1</td>" + d + "<td>Gamma</td><td>1e300</td><td>Sv/h</td><td>12</td></tr>",
         "value is not a number"},
        {"error", "<tr align = center><td>1</td>" + d + "<td>Gamma</td><td>1</td><td>Sv/h</td><td>x</td></tr>",
         "error cell is not a number"},
        {"dose error", "<tr align = center><td>1</td>" + d + "<td>Dose</td><td>1.00(1 min)</td><td>\xB5Sv</td><td>3</td></tr>",
         "a Dose row has an empty error cell"},
        {"dose cell", "<tr align = center><td>1</td>" + d + "<td>Dose</td><td>1.00</td><td>\xB5Sv</td><td></td></tr>",
         "dose cell is not dose(minutes)"},
        {"five cells not scan", "<tr align = center><td>1</td>" + d + "<td>Beta</td><td>1</td></tr>",
         "only a Scan row goes without value and unit"},
        {"markup in a cell", "<tr align = center><td>1</td>" + d + "<td><b>1</b></td></tr>", "cells not as the diary writes them"},
        {"stray text", "hello", "text that is not a row"},
        {"column row", "<tr><td>NN</td>\n<td>Date</td></tr>\n", "column row not as the diary writes it"},
        {"description", "<tr><td colspan = \"7\"><p>x</td></tr>\n", "description row not as the diary writes it"},
        {"inf and 300 digits read", "<tr align = center><td>1</td>" + d + "<td>Scan</td><td>" + std::string(301, '9') +
                                        "</td><td>1/sec</td><td>-inf</td></tr>", ""},
        {"blank line between rows", "\n\n", ""},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both good rows carry the number 7; the reader does not object to a number that comes
        // twice.
        std::string good = format_record_row(7, values(1, 1, false));
        std::string text = diary_of(1, good + c.row + good);
        // The offset just after the first good row, which is where the broken one begins.
        uint64_t at = diary_of(1, good).size() - diary_footer().size();
        DiaryReader reader;
        Seen seen = read_text(text, &reader);
        EXPECT_EQ(seen.joined, text);
        // An empty reason marks text that must pass without a finding. Such a case adds either a
        // record or nothing, so the number of records is not checked.
        if (c.why[0] == '\0') {
            EXPECT_TRUE(seen.malformed.empty());
            continue;
        }
        ASSERT_EQ(seen.malformed.size(), 1u);
        EXPECT_EQ(seen.malformed[0].first, at);
        EXPECT_EQ(seen.malformed[0].second, c.why);
        EXPECT_EQ(seen.records.size(), 2u);  // the rows around it still read
    }
}

TEST(DiaryReader, CutShortMissingFooterAndTextAfterIt) {
    std::string rows = format_record_row(1, values(1, 1, false)) + format_record_row(2, values(1, 1, false));
    std::string whole = diary_of(1, rows);
    // Counted back from the end over the footer and the last row, this is the offset at which the
    // second row starts.
    size_t second = whole.size() - 22 - format_record_row(2, values(1, 1, false)).size();
    {
        DiaryReader reader;  // cut inside the second row
        // The cut falls 30 bytes into the row, after its opener and number. The finding names the
        // start of the row, not the place of the cut.
        Seen seen = read_text(whole.substr(0, second + 30), &reader);
        EXPECT_EQ(seen.records.size(), 1u);
        ASSERT_EQ(seen.malformed.size(), 1u);
        EXPECT_EQ(seen.malformed[0].first, second);
        EXPECT_EQ(seen.malformed[0].second, "row cut short by the end of the file");
        EXPECT_EQ(reader.footer_offset, DIARY_NO_OFFSET);
    }
    {
        DiaryReader reader;  // cut inside the footer
        Seen seen = read_text(whole.substr(0, whole.size() - 5), &reader);
        EXPECT_EQ(seen.records.size(), 2u);
        EXPECT_TRUE(seen.malformed.empty());
        // The 17 bytes left are enough to recognise the footer, so its offset is known although it
        // is not whole, and the cut is not reported as a malformed row.
        EXPECT_EQ(reader.footer_offset, whole.size() - 22);
        EXPECT_FALSE(reader.footer_whole);
    }
    {
        DiaryReader reader;  // cut inside the footer's "</table>"
        // Only the first four bytes of the footer remain here, fewer than its first closing tag.
        read_text(whole.substr(0, whole.size() - 18), &reader);
        EXPECT_EQ(reader.footer_offset, whole.size() - 22);
        EXPECT_FALSE(reader.footer_whole);
    }
    {
        DiaryReader reader;  // a row and more after the footer
        std::string text = whole + format_record_row(3, values(1, 1, false)) + "</table></body></html>";
        // Chunks of seven bytes split the footer and what follows it. The row after the footer is
        // not read as a record, but its bytes are still passed on as pieces.
        Seen seen = read_text(text, &reader, {7});
        EXPECT_EQ(seen.records.size(), 2u);
        EXPECT_TRUE(reader.footer_whole);
        EXPECT_EQ(reader.after_footer_offset, whole.size());
        EXPECT_EQ(seen.joined, text);
    }
    {
        DiaryReader reader;  // a row that starts before another has ended
        // Forty bytes take the row into its date cell. The opener of the next row ends it, so the
        // reader loses only the cut row and still reads the third.
        std::string cut = format_record_row(2, values(1, 1, false)).substr(0, 40);
        Seen seen = read_text(diary_of(1, format_record_row(1, values(1, 1, false)) + cut + format_record_row(3, values(1, 1, false))), &reader);
        EXPECT_EQ(seen.records.size(), 2u);
        ASSERT_EQ(seen.malformed.size(), 1u);
        EXPECT_EQ(seen.malformed[0].second, "row cut short: another row or the footer begins inside it");
    }
}

TEST(DiaryReader, GivesUpOnWhatIsNoDiaryWithinBoundedMemory) {
    {
        DiaryReader reader;  // a hole of zeros, as in a sparse file
        std::string zeros(1 << 20, '\0');
        Seen seen = read_text(zeros, &reader, {4096});
        EXPECT_TRUE(reader.gave_up);
        // The capacity is checked and not the size, since that is the memory really held. Twice
        // the limit leaves room for a buffer that grows by doubling, and the rest for the chunks
        // being fed.
        EXPECT_LE(reader.buf.capacity(), 2u * DIARY_READER_MAX_HEAD + 8192);
        EXPECT_EQ(seen.malformed.size(), 1u);
    }
    {
        DiaryReader reader;  // an endless row is reported once and skipped
        // The row is far beyond the limit of 64 KiB and its end comes only after hundreds of
        // chunks. The reader has to skip it without storing it and then pick up the good row
        // behind it.
        std::string text = diary_of(1, "<tr align = center><td>" + std::string(300000, '1') + "</td></tr>" +
                                           format_record_row(2, values(1, 1, false)));
        Seen seen = read_text(text, &reader, {1000});
        EXPECT_EQ(seen.records.size(), 1u);
        ASSERT_EQ(seen.malformed.size(), 1u);
        EXPECT_EQ(seen.malformed[0].second, "row longer than 64 KiB");
        EXPECT_LE(reader.buf.capacity(), 2u * DIARY_READER_MAX_ROW + 8192);
        EXPECT_TRUE(reader.footer_whole);
    }
    {
        DiaryReader reader;  // nothing at all
        // An empty file gives no finding, but it does not pass as a diary either, since no head
        // was seen.
        Seen seen = read_text("", &reader);
        EXPECT_TRUE(seen.malformed.empty());
        EXPECT_FALSE(reader.head_is_diary);
        EXPECT_EQ(reader.footer_offset, DIARY_NO_OFFSET);
    }
}

// A diary with one of everything, good and broken, read whole, byte by byte
// and in odd chunk sizes: the same pieces, records and findings.
TEST(DiaryReader, AnyChunkingGivesTheSameResult) {
    std::string rows;
    int n = 1;
    // This makes 36 rows, with every third one red, and leaves n at 37 for the last row below.
    for (const ValueCase& c : kValues)
        for (int language = 0; language < 2; ++language, ++n) rows += format_record_row(n, values_of(c, language, n % 3 == 0));
    rows += format_description_row("other & more");
    rows += "<tr align = center><td>5</td><td>01.02.2026</td><td>03:04:06</td><td>-0</td></tr>\n\n stray <td> ";
    rows += "<tr align = center><td>" + std::string(70000, '7') + "</td></tr>";
    // This opener has no end of its own; the dose row that follows cuts it short.
    rows += "<tr class=x>";
    rows += format_record_row(n, values(2, 0, true));
    std::string text = diary_of(0, rows) + "\n<tr align = center>after";
    DiaryReader reader;
    // The same reader serves for this and all later readings, so init has to clear everything that
    // the one before left behind.
    Seen whole = read_text(text, &reader);
    // The two beyond the table are the four-cell row and the dose row at the end. The row begun
    // after the footer does not count.
    EXPECT_EQ(whole.records.size(), 2 * std::size(kValues) + 2);
    // The overlong row is the one part not passed on as pieces. It has 23 bytes before the digits,
    // for the opener and the start of the cell, and 10 after them.
    EXPECT_EQ(whole.joined, std::string(text).erase(text.find(std::string(70000, '7')) - 23, 70000 + 23 + 10));
    // Single bytes split every marker at each possible place, 22 is the length of the footer, and
    // 65536 is the longest row allowed. The mixed lists move the cuts along from one row to the
    // next.
    const std::vector<std::vector<size_t>> chunkings = {{1}, {2}, {3, 1}, {7}, {22}, {64, 1, 1}, {4096}, {65536}};
    for (const auto& chunks : chunkings) {
        SCOPED_TRACE(chunks[0]);
        Seen seen = read_text(text, &reader, chunks);
        EXPECT_EQ(seen.malformed, whole.malformed);
        ASSERT_EQ(seen.records.size(), whole.records.size());
        // Comparing the CSV lines covers the record's fields, the instrument included, in one
        // step.
        for (size_t i = 0; i < seen.records.size(); ++i) EXPECT_EQ(cli_csv_line(seen.records[i]), cli_csv_line(whole.records[i]));
        EXPECT_EQ(seen.joined, whole.joined);
    }
    // A fixed seed again, so that a failing split can be repeated. Each round uses 50 sizes from 1
    // to 300, over and over, until the text is used up.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> chunks;
        for (int i = 0; i < 50; ++i) chunks.push_back(1 + random() % 300);
        Seen seen = read_text(text, &reader, chunks);
        EXPECT_EQ(seen.malformed, whole.malformed);
        EXPECT_EQ(seen.records.size(), whole.records.size());
        EXPECT_EQ(seen.joined, whole.joined);
    }
}

TEST(DiaryCsv, HeaderAndLines) {
    EXPECT_STREQ(cli_csv_header(),
                 "number,time,mode,value,unit,normalized_value,normalized_unit,dose_minutes,stat_error,over_threshold,"
                 "instrument\r\n");
    // This row is Russian, so its unit column is in Cyrillic, while the mode name and the
    // normalized unit come out the same for either language.
    RecordValues g = values(1, 0, true);
    g.dose_rate = 1234567;
    RecordValues d = values(2, 1, false);
    d.dose = 1.5;
    d.dose_time = 600;
    RecordValues s = values(0, 1, false);
    s.count_rate = 2.4;
    DiaryReader reader;
    Seen seen = read_text(format_header_block(1) + format_column_row(1) + format_description_row("Unit \"7\", No 1") +
                              format_record_row(1, g) + format_record_row(2, d) + format_record_row(3, s) +
                              format_record_row(4, values(9, 1, false)) + std::string(diary_footer()),
                          &reader);
    // The instrument is quoted in all four lines because it holds a comma and quotes, and each
    // quote in it is doubled. The dose line has its minutes but no error, and the last line, with
    // a mode the writer does not know, leaves everything between the time and the error empty.
    ASSERT_EQ(seen.records.size(), 4u);
    EXPECT_EQ(cli_csv_line(seen.records[0]),
              "1,2026-12-22T08:11:52,Gamma,1.23,\xD0\x97\xD0\xB2/\xD1\x87,1230000,\xC2\xB5Sv/h,,12,1,\"Unit \"\"7\"\", No 1\"\r\n");
    EXPECT_EQ(cli_csv_line(seen.records[1]),
              "2,2026-12-22T08:11:52,Dose,1.50,\xC2\xB5Sv,1.5,\xC2\xB5Sv,10,,0,\"Unit \"\"7\"\", No 1\"\r\n");
    EXPECT_EQ(cli_csv_line(seen.records[2]),
              "3,2026-12-22T08:11:52,Scan,144,1/min,2.4,1/s,,12,0,\"Unit \"\"7\"\", No 1\"\r\n");
    EXPECT_EQ(cli_csv_line(seen.records[3]), "4,2026-12-22T08:11:52,,,,,,,12,0,\"Unit \"\"7\"\", No 1\"\r\n");
}

// A value too long for a double reads towards its own side: a huge one as
// infinite (no normalized value), a tiny one as the zero it rounds to.
TEST(DiaryReader, ValuesOutOfRangeReadAsHugeOrTiny) {
    const std::string d = "<td>01.02.2026</td><td>03:04:05</td>";
    // This is 1e-331, below the smallest number a double can hold, which is about 4.9e-324. On the
    // other side 1e400 is above the largest, about 1.8e308.
    const std::string tiny = "0." + std::string(330, '0') + "1";
    struct OutOfRange {
        const char* name;
        std::string value;
        bool have_normalized;
    } cases[] = {
        {"tiny", tiny, true},
        {"tiny, negative", "-" + tiny, true},
        {"tiny after 400 zeros before the point", std::string(400, '0') + "." + std::string(330, '0') + "1", true},
        {"huge", "1" + std::string(400, '0'), false},
        {"huge with a fraction", "1" + std::string(400, '0') + ".5", false},
    };
    for (const OutOfRange& c : cases) {
        SCOPED_TRACE(c.name);
        std::string row = "<tr align = center><td>1</td>" + d + "<td>Scan</td><td>" + c.value +
                          "</td><td>1/sec</td><td>3</td></tr>";
        DiaryReader reader;
        Seen seen = read_text(diary_of(1, row), &reader);
        ASSERT_EQ(seen.records.size(), 1u);
        EXPECT_TRUE(seen.malformed.empty());
        EXPECT_EQ(seen.records[0].have_normalized, c.have_normalized);
        if (c.have_normalized) {
            // Negative zero compares equal to zero, so this also holds for the negative case.
            EXPECT_EQ(seen.records[0].normalized_value, 0.0);
        }
    }
}
namespace {

// Every field of two records alike (the offset and the instrument aside).
void expect_same_record(const DiaryRecord& a, const DiaryRecord& b) {
    EXPECT_EQ(a.cell_count, b.cell_count);
    EXPECT_EQ(a.over_threshold, b.over_threshold);
    EXPECT_EQ(a.number, b.number);
    // As lists, the six numbers of the date and time are all printed when one of them differs.
    EXPECT_EQ(std::vector<int>({a.year, a.month, a.day, a.hour, a.minute, a.second}),
              std::vector<int>({b.year, b.month, b.day, b.hour, b.minute, b.second}));
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.unit, b.unit);
    EXPECT_EQ(a.dose_minutes, b.dose_minutes);
    EXPECT_EQ(a.stat_error, b.stat_error);
    EXPECT_EQ(a.have_normalized, b.have_normalized);
    // Compared without any margin: both ways of reading must arrive at exactly the same double.
    EXPECT_EQ(a.normalized_value, b.normalized_value);
    EXPECT_EQ(a.normalized_unit, b.normalized_unit);
}

}  // namespace

// The fast lane takes the writer's everyday rows; whatever it takes, the
// general path reads alike, and what it leaves the general path decides.
TEST(DiaryReader, TheFastLaneReadsWhatTheGeneralPathReads) {
    // The list starts with the writer's own rows and goes on with odd ones around the limits of
    // each cell. The test does not say which rows the fast lane should take, only that those it
    // takes agree with the general path.
    std::vector<std::string> rows;
    for (const ValueCase& c : kValues)
        for (int language = 0; language < 2; ++language)
            for (bool red : {false, true}) rows.push_back(format_record_row(41, values_of(c, language, red)));
    const std::string d = "<td>01.02.2026</td><td>03:04:05</td>";
    const std::string open = "<tr align = center><td>7</td>" + d;
    // The digit counts sit at limits of the number types: 15 digits always fit a double exactly
    // while 16 may not, and the error cell of 19 digits fits a signed 64-bit integer while the one
    // of 20 does not. Others miss a known name or unit by one character.
    const char* const odd[] = {
        "<td>Gamma</td><td>123456789012.345</td><td>\xB5Sv/h</td><td>12</td></tr>",   // 15 digits
        "<td>Gamma</td><td>1234567890123.456</td><td>\xB5Sv/h</td><td>12</td></tr>",  // 16: general only
        "<td>Gamma</td><td>   5</td><td>mSv/h</td><td>12</td></tr>",
        "<td>Gamma</td><td>    5</td><td>mSv/h</td><td>12</td></tr>",
        "<td>Gamma</td><td>5 </td><td>mSv/h</td><td>12</td></tr>",
        "<td>Gamma</td><td>12.</td><td>Sv/h</td><td>12</td></tr>",
        "<td>Gamma</td><td>.5</td><td>Sv/h</td><td>12</td></tr>",
        "<td>Gamma</td><td>-5</td><td>Sv/h</td><td>-3</td></tr>",
        "<td>Gamma</td><td>0012.50</td><td>Sv/h</td><td>1234567890123456789</td></tr>",
        "<td>Gamma</td><td>5</td><td>Sv/h</td><td>12345678901234567890</td></tr>",
        "<td>Gamma</td><td>5</td><td>Sv/hh</td><td>12</td></tr>",
        "<td>Gamma</td><td>5</td><td>Sv/</td><td>12</td></tr>",
        "<td>Gamma</td><td>5</td><td>\xB5Sv</td><td>12</td></tr>",
        "<td>Gamm</td><td>5</td><td>Sv/h</td><td>12</td></tr>",
        "<td>Gammas</td><td>5</td><td>Sv/h</td><td>12</td></tr>",
        "<td>\xC3\xE0\xEC\xEC\xE0</td><td>5</td><td>Sv/h</td><td>12</td></tr>",  // a Russian mode, an English unit
        "<td>Dose</td><td>1.50(10 min)</td><td>\xB5Sv</td><td></td></tr>",
        "<td>Dose</td><td>1.50(1.5 min)</td><td>\xB5Sv</td><td></td></tr>",
        "<td>Dose</td><td>1.50 (10 min)</td><td>\xB5Sv</td><td></td></tr>",
        "<td>Dose</td><td>1.50(10 min) </td><td>\xB5Sv</td><td></td></tr>",
        "<td>Dose</td><td>1.50(10 min)</td><td>\xB5Sv</td><td>3</td></tr>",
        "<td>Dose</td><td>1.50(10min)</td><td>\xB5Sv</td><td></td></tr>",
        "<td>Scan</td><td>144</td><td>1/min</td><td>12</td></tr>",
        "<td>Scan</td><td>144</td><td>1/sec</td><td>12</td></tr>",
        "<td>Scan</td><td>144</td><td>1/hour</td><td>12</td></tr>",
        "<td>Scan</td><td>9</td></tr>",
        "<td>Alpha</td><td>3</td><td>1/min&#183;cm&#178;</td><td>5</td></tr>",
        "<td>Beta</td><td>3</td><td>1/min&#183;cm&#179;</td><td>5</td></tr>",
        "<td>12</td></tr>",
        "<td>Gamma</td><td>5</td><td>Sv/h</td><td>12</td></tr>\n",
        "<td>Gamma</td><td>5</td><td>Sv/h</td><td>12</td><td>1</td></tr>",
    };
    for (const char* cells : odd) rows.push_back(open + cells);
    for (const char* head : {"<tr align = center><td>-5</td>", "<tr align = center><td>1234567890123456789</td>",
                             "<tr align = center><td>12345678901234567890</td>", "<tr align = center><td></td>"})
        rows.push_back(head + d + "<td>Gamma</td><td>5</td><td>Sv/h</td><td>12</td></tr>");
    // Days, months and years that are too short, out of range, too long or not numeric; the last
    // has a blank behind an otherwise good date.
    for (const char* date : {"1.02.2026", "01.02.999999999", "31.13.2026", "00.01.2026", "01.02.20x6", "01.02.2026 "})
        rows.push_back(std::string("<tr align = center><td>7</td><td>") + date +
                       "</td><td>03:04:05</td><td>Gamma</td><td>5</td><td>Sv/h</td><td>12</td></tr>");
    // The latest time of a day, 23:59:59, stands beside the first hour and the first minute beyond
    // the range.
    for (const char* time : {"3:04:05", "24:00:00", "23:60:00", "23:59:59", "23.59.59", "03:04:05:06"})
        rows.push_back(std::string("<tr align = center><td>7</td><td>01.02.2026</td><td>") + time +
                       "</td><td>Gamma</td><td>5</td><td>Sv/h</td><td>12</td></tr>");
    int taken = 0;
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        // Enough after the row for the fast lane to look at.
        std::string t = row + std::string(600, '<');
        bool red = row.starts_with("<tr style");
        DiaryRecord fast{}, general{};
        // The return value is the offset just after the row, or 0 when the fast lane leaves the
        // row to the general path.
        size_t end = diary_read_plain_record_row(t, 0, red, &fast);
        // The general path is given the row without its line end, whereas the fast lane's end
        // offset counts it, as the check against the row's full size shows.
        std::string body = row.ends_with('\n') ? row.substr(0, row.size() - 1) : row;
        const char* why = diary_record_of_row(body, 1, &general);
        if (end == 0) continue;
        ++taken;
        EXPECT_EQ(end, row.size());
        // A null reason means that the general path accepted the row, so the fast lane fails here
        // if it takes a row the general path would refuse.
        EXPECT_EQ(why, nullptr);
        expect_same_record(fast, general);
    }
    // Without this, a fast lane that refused every row would pass, since the loop skips rows it
    // does not take.
    EXPECT_GE(taken, 40);  // the writer's rows of plain digits at least
}

// Rows near the end of what was fed take the general path: the same records
// whether the last rows come with room after them or not.
TEST(DiaryReader, TheLastRowsReadAsTheOthers) {
    std::string rows;
    // Twelve rows go through all five modes at least twice, in both languages and both colours.
    for (int n = 1; n <= 12; ++n) rows += format_record_row(n, values(n % 5, n % 2, n % 3 == 0));
    std::string text = diary_of(1, rows);
    DiaryReader a, b;
    Seen whole = read_text(text, &a);
    // The blanks stand between the last row and the footer, so here even the last row has plenty
    // of text after it.
    Seen padded = read_text(diary_of(1, rows + std::string(3000, ' ')), &b);
    ASSERT_EQ(whole.records.size(), 12u);
    ASSERT_EQ(padded.records.size(), 12u);
    for (size_t i = 0; i < whole.records.size(); ++i) {
        expect_same_record(whole.records[i], padded.records[i]);
        EXPECT_EQ(cli_csv_line(whole.records[i]), cli_csv_line(padded.records[i]));
    }
}

TEST(DiaryCsv, ControlCharactersBecomeTheReplacementCharacterInEveryField) {
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    DiaryRecord r{};
    r.number = "1\x01";
    r.year = 2026, r.month = 12, r.day = 22, r.hour = 8, r.minute = 11, r.second = 52;
    r.mode = DIARY_MODE_GAMMA;
    // The length is given because a view made from the bare literal would end at the zero byte.
    // The literal is split so that the 5 is not taken into the escape.
    r.value = std::string_view("\x00" "5", 2);
    r.unit = "u\x1b[0m";
    r.dose_minutes = "\r";
    r.stat_error = "\n\x1f";
    r.have_normalized = true;
    r.normalized_value = 5;
    r.normalized_unit = "n\x7f\x02";
    r.instrument = "tab\there, \"and\"\x00\x0b";
    // The assignment above stopped at the zero byte. The two bytes behind it still belong to the
    // literal, so the view can be widened to take in the zero and the control character after it.
    r.instrument = std::string_view(r.instrument.data(), r.instrument.size() + 2);
    // Tab and 0x7F pass unchanged, while the other controls become one replacement character each,
    // even carriage returns and line feeds. Only the instrument is quoted, for its comma and
    // quotes.
    EXPECT_EQ(cli_csv_line(r), "1" + R + ",2026-12-22T08:11:52,Gamma," + R + "5,u" + R + "[0m,5,n\x7f" + R + "," + R +
                                   "," + R + R + ",0,\"tab\there, \"\"and\"\"" + R + R + "\"\r\n");
}

TEST(DiaryCsv, ControlsInADescriptionAreReplacedAndTheLineStaysOne) {
    const std::string R = "\xEF\xBF\xBD";
    // Raw bytes and a reference, as a description row of another writer
    // could hold them.
    const std::string description("A\x00" "B\tC\x7F&#10;D\r\nE\x1b", 16);
    // The description row is put together by hand so that the raw bytes and the reference reach
    // the reader just as they are.
    std::string text = format_header_block(1) + format_column_row(1) + "<tr><td colspan = \"7\"><p>" + description +
                       "</p></td></tr>\n" + format_record_row(1, values(4, 1, false)) + std::string(diary_footer());
    DiaryReader reader;
    Seen seen = read_text(text, &reader);
    ASSERT_EQ(seen.records.size(), 1u);
    std::string line = cli_csv_line(seen.records[0]);
    // The text after the over-threshold column is the instrument. The reference to character 10 is
    // resolved before controls are replaced, so it cannot bring in a line feed.
    EXPECT_EQ(line.substr(line.rfind(",0,") + 3), "A" + R + "B\tC\x7F" + R + "D" + R + R + "E" + R + "\r\n");
    // The first line feed is the last character of the line, so one record stays one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}
