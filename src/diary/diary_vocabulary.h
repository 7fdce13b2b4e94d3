// The diary format's vocabulary, byte for byte (Windows-1251, line feeds
// only): the head's pieces, the column rows, the description row's frame, the
// two record row openers, the cells' markup, the texts of the record cells
// and the footer. The row writer builds from these, the block scan and the
// reader look for them, so a change here changes all three alike. Russian
// texts are escapes so the source stays ASCII.
// Constants only; any thread.
#pragma once
#include <cstddef>
#include <string_view>

// The head: start, title (by language), end.
constexpr std::string_view DIARY_HEAD_START =
    "<!DOCTYPE html>\n"
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n";
constexpr std::string_view DIARY_TITLE_RU = "<title>\xC6\xF3\xF0\xED\xE0\xEB</title></head>";
constexpr std::string_view DIARY_TITLE_EN = "<title>Diary</title></head>";
constexpr std::string_view DIARY_HEAD_END = "<body>\n<table border=\"1\">\n";

// The column row, whole; both begin with DIARY_COLUMN_OPEN.
constexpr std::string_view DIARY_COLUMN_OPEN = "<tr><td>NN</td>\n";
constexpr std::string_view DIARY_COLUMN_ROW_RU =
    "<tr><td>NN</td>\n"
    "<td>\xC4\xE0\xF2\xE0</td>\n"
    "<td>\xC2\xF0\xE5\xEC\xFF</td>\n"
    "<td>\xD0\xE5\xE6\xE8\xEC</td>\n"
    "<td>\xC2\xE5\xEB\xE8\xF7\xE8\xED\xE0</td>\n"
    "<td>\xD0\xE0\xE7\xEC.</td>\n"
    "<td>\xD1\xF2\xE0\xF2. \xEF\xEE\xE3\xF0.(%)</td></tr>\n";
constexpr std::string_view DIARY_COLUMN_ROW_EN =
    "<tr><td>NN</td>\n<td>Date</td>\n<td>Time</td>\n<td>Mode</td>\n<td>Value</td>\n<td>Unit</td>\n"
    "<td>Disp.(%)</td></tr>\n";

// A description row: open, the escaped description, close, line feed. The
// "<p>" is the only one in a diary: the scan finds descriptions by it.
constexpr std::string_view DIARY_DESCRIPTION_OPEN = "<tr><td colspan = \"7\"><p>";
constexpr std::string_view DIARY_DESCRIPTION_CLOSE = "</p></td></tr>";
constexpr std::string_view DIARY_PARAGRAPH = "<p>";

// Rows and cells. Both record openers begin with DIARY_ROW_OPEN and a blank.
constexpr std::string_view DIARY_ROW_OPEN = "<tr";
constexpr std::string_view DIARY_ROW_CLOSE = "</tr>";
constexpr std::string_view DIARY_OPENER_NORMAL = "<tr align = center>";
constexpr std::string_view DIARY_OPENER_RED = "<tr style=\"color: #FF0000\">";
constexpr std::string_view DIARY_CELL_OPEN = "<td>";
constexpr std::string_view DIARY_CELL_CLOSE = "</td>";

// The footer: the only "</table>" of a diary, and its last bytes.
constexpr std::string_view DIARY_TABLE_END = "</table>";
constexpr std::string_view DIARY_FOOTER = "</table></body></html>";
constexpr size_t DIARY_FOOTER_SIZE = DIARY_FOOTER.size();
static_assert(DIARY_FOOTER_SIZE == 22);

// A record cell's text in both languages.
struct DiaryWords {
    std::string_view ru, en;
};
// Language 0 is Russian; any other writes English.
constexpr std::string_view diary_words(const DiaryWords& w, int language) {
    return language == 0 ? w.ru : w.en;
}

// The mode cell, by MeasurementMode (0 Scan .. 4 Beta).
constexpr DiaryWords DIARY_MODE_WORDS[5] = {
    {"\xCF\xEE\xE8\xF1\xEA", "Scan"},
    {"\xC3\xE0\xEC\xEC\xE0", "Gamma"},
    {"\xC4\xEE\xE7\xE0", "Dose"},
    {"\xC0\xEB\xFC\xF4\xE0", "Alpha"},
    {"\xC1\xE5\xF2\xE0", "Beta"},
};
// Gamma's unit cell by range step (µSv/h, mSv/h, Sv/h; µ is 0xB5).
constexpr DiaryWords DIARY_GAMMA_UNITS[3] = {
    {"\xEC\xEA\xC7\xE2/\xF7", "\xB5Sv/h"},
    {"\xEC\xC7\xE2/\xF7", "mSv/h"},
    {"\xC7\xE2/\xF7", "Sv/h"},
};
constexpr DiaryWords DIARY_DOSE_UNIT = {"\xEC\xEA\xC7\xE2", "\xB5Sv"};
// Dose's value cell: the dose, DIARY_DOSE_MINUTES_OPEN, the minutes, then this.
constexpr char DIARY_DOSE_MINUTES_OPEN = '(';
constexpr DiaryWords DIARY_DOSE_MINUTES_CLOSE = {" \xEC\xE8\xED)", " min)"};
// Scan's unit: per second, or per minute (device type 9).
constexpr DiaryWords DIARY_SCAN_PER_SECOND = {"1/\xF1\xE5\xEA", "1/sec"};
constexpr DiaryWords DIARY_SCAN_PER_MINUTE = {"1/\xEC\xE8\xED", "1/min"};
// Alpha's and Beta's unit, 1/min·cm², the · and ² as references.
constexpr DiaryWords DIARY_FLUX_UNIT = {"1/\xEC\xE8\xED&#183;\xF1\xEC&#178;", "1/min&#183;cm&#178;"};
