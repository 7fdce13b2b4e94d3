// refresh_take_status (the session's part, then the window's side of it) against
// a recorded screen: what the first refresh fills, what later refreshes
// leave alone, the corrections written back, and the editing flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "link/device_status.h"
#include "present/reading.h"
#include "present/text_table.h"
#include "session/refresh.h"
#include "session/session_events.h"
#include "session/shown_values.h"
#include "ui/ids.h"
#include "ui/operator_texts.h"
#include "ui/refresh.h"
#include "ui_fake_screen.h"

namespace {

// What a start does once its first block is in: the session's caches, then
// the window's (its connected event).
void prime_as_at_start() {
    // Priming makes the remembered values differ from the status just received, so that the next
    // refresh takes every field as changed and writes it. It has to run after the status is filled
    // in; a test that changes the status and wants a first refresh calls it again.
    prime_shown_values();
    session_connected();
}

std::string en(TextId id) { return lookup_text_in(id, 1); }
std::string ru(TextId id) { return lookup_text_in(id, 0); }

// The status, the reading, the remembered values and the screen are globals shared by all tests
// here, so each test starts from the same connected instrument: type 9, English, Gamma mode. Tests
// then alter single fields and call refresh_take_status.
class Refresh : public ::testing::Test {
protected:
    void SetUp() override {
        fake_screen.reset();
        reading.over_threshold = 0;
        reading.crossing_pending = 0;
        DeviceStatus& s = device_status;
        s = DeviceStatus{};
        s.language = 1;
        s.mode = MODE_GAMMA;
        s.device_type = 9;
        s.serial_number = 1234;
        s.production_date[0] = 21;
        s.production_date[1] = 3;
        s.production_date[2] = 15;
        std::strcpy(s.firmware_version, "2.05");
        s.clock_hour = 7;
        s.clock_minute = 5;
        s.date_day = 9;
        s.date_month = 12;
        s.date_year = 25;
        s.device_diary_period = 2;
        s.device_diary_count = 17;
        s.scan_threshold = 500;
        s.gamma_threshold = 10;
        s.dose_threshold = 50;
        s.alpha_threshold = 100.5;
        s.beta_threshold = 200;
        // Primed last, because priming works from the status as it stands at that moment.
        prime_as_at_start();
    }
    FakeControl& control(int id) { return fake_screen.controls[id]; }
    // Adds up the caption's and all controls' writes, so that one comparison can prove a refresh
    // rewrote nothing, whichever control it might have been.
    int total_writes() {
        int n = fake_screen.caption_writes;
        for (auto& [id, c] : fake_screen.controls) n += c.writes;
        return n;
    }
};

TEST_F(Refresh, FirstRefreshFillsEveryControl) {
    refresh_take_status();
    EXPECT_EQ(fake_screen.caption, "Detection block VRX-660SE , number KT 1234 , produced 15/03/21 , firmware 2.05");
    for (int i = 0; i < relabel_count; ++i) {
        const Relabel& r = relabels[i];
        // A negative row marks a label with its own fixed text, the same in both languages; any
        // other row is looked up in the text table.
        std::string want = r.row < 0 ? std::string(r.text) : en(static_cast<TextId>(r.row));
        EXPECT_EQ(control(r.id).text, want) << "control " << r.id;
    }
    EXPECT_EQ(control(IDC_SUB_BACKGROUND).text, "Sub background");
    EXPECT_EQ(control(IDC_EXIT).text, "Exit");
    EXPECT_EQ(control(IDC_RUSSIAN).text, "\xD0\xF3\xF1");
    EXPECT_EQ(control(IDC_ENGLISH).text, "Eng");

    // The selection is the mode code itself (Gamma is 1, the second item), so the items must stay
    // in the order of the mode codes.
    const std::vector<std::string> modes = {"Scan", "Gamma", "Dose", "Alpha", "Beta"};
    EXPECT_EQ(control(IDC_MODE_LIST).items, modes);
    EXPECT_EQ(control(IDC_MODE_LIST).selected, MODE_GAMMA);
    const std::vector<std::string> periods = {en(TXT_OFF), en(TXT_1_MIN), en(TXT_5_MIN), en(TXT_30_MIN)};
    EXPECT_EQ(control(IDC_DEVICE_DIARY_PERIOD).items, periods);
    // Period code 2 is the third item, 5 minutes: the code is an index here too.
    EXPECT_EQ(control(IDC_DEVICE_DIARY_PERIOD).selected, 2);
    EXPECT_EQ(control(IDC_DEVICE_DIARY_COUNT).text, "17");
    EXPECT_TRUE(control(IDC_ENGLISH).checked);
    EXPECT_FALSE(control(IDC_RUSSIAN).checked);

    // Clock and date fields are padded to two digits, so hour 7 reads "07".
    EXPECT_EQ(control(IDC_CLOCK_HOUR).text, "07");
    EXPECT_EQ(control(IDC_CLOCK_MINUTE).text, "05");
    EXPECT_EQ(control(IDC_DATE_DAY).text, "09");
    EXPECT_EQ(control(IDC_DATE_MONTH).text, "12");
    EXPECT_EQ(control(IDC_DATE_YEAR).text, "25");

    // The edit shows the threshold of the current mode only. In Gamma that is 10, while the other
    // four modes' limits stay unseen.
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "10.00");
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT).text, en(TXT_UNIT_USV_H));
    // Without a raised 2 this control holds one space, not an empty text.
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT_SQUARED).text, " ");
    EXPECT_TRUE(control(IDC_SUB_BACKGROUND).shown);
    EXPECT_TRUE(control(IDC_RESET).shown);
    EXPECT_FALSE(control(IDC_CLEAR_DOSE).shown);
    EXPECT_EQ(fake_screen.draws, 1);
    EXPECT_TRUE(fake_screen.last_draw_refresh_all);
}

// Zero is also what a merely cleared cache would hold, and a refresh comparing against it would
// see no change and leave the controls blank. Priming has to yield something other than the real
// value, even when that is zero.
TEST_F(Refresh, FirstRefreshShowsZeroValuesToo) {
    device_status.clock_hour = 0;
    device_status.device_diary_count = 0;
    device_status.gamma_threshold = 0;
    prime_as_at_start();
    refresh_take_status();
    EXPECT_EQ(control(IDC_CLOCK_HOUR).text, "00");
    EXPECT_EQ(control(IDC_DEVICE_DIARY_COUNT).text, "0");
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "0.00");
}

TEST_F(Refresh, UnchangedStatusRewritesNothing) {
    refresh_take_status();
    int writes = total_writes();
    device_status.background_rate = 3.5;  // only the check box follows it, every time
    refresh_take_status();
    // The check box does change here, but setting a check is not counted as a write, so the totals
    // must be equal.
    EXPECT_EQ(total_writes(), writes);
    EXPECT_TRUE(control(IDC_SUB_BACKGROUND).checked);
    EXPECT_FALSE(fake_screen.last_draw_refresh_all);
    EXPECT_TRUE(fake_screen.last_draw_background_on);
    // The panel is drawn at each refresh, changed or not; only its refresh-all argument tells the
    // two apart.
    EXPECT_EQ(fake_screen.draws, 2);
}

TEST_F(Refresh, ChangedValuesShowAtTheNextRefresh) {
    refresh_take_status();
    device_status.clock_minute = 6;
    device_status.device_diary_count = 18;
    device_status.gamma_threshold = 12.345;
    refresh_take_status();
    EXPECT_EQ(control(IDC_CLOCK_MINUTE).text, "06");
    // Fields are compared one by one: the new minute leaves the hour at its single write from the
    // first refresh.
    EXPECT_EQ(control(IDC_CLOCK_HOUR).writes, 1);
    EXPECT_EQ(control(IDC_DEVICE_DIARY_COUNT).text, "18");
    // Two decimals, rounded: 12.345 becomes 12.35.
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "12.35");
    EXPECT_TRUE(fake_screen.last_draw_refresh_all);  // a new threshold forces the panel
}

// Codes as the instrument sends them, then the same three as they must stand in device_status
// after one refresh.
struct Correction {
    const char* what;
    int32_t mode, language, period;
    int32_t mode_after, language_after, period_after;
};

TEST_F(Refresh, OutOfRangeCodesAreCorrectedAndWrittenBack) {
    const Correction cases[] = {
        {"mode 7 shown as Dose", 7, 1, 2, MODE_DOSE, 1, 2},
        {"period 9 shown as Off", 1, 1, 9, 1, 1, 0},
        {"negative period shown as Off", 1, 1, -1, 1, 1, 0},
        {"language 5 shown as English", 1, 5, 2, 1, 1, 2},
        {"negative language shown as English", 1, -2, 2, 1, 1, 2},
    };
    for (const Correction& c : cases) {
        // SetUp is called by hand because the loop runs inside a single test. Without it, a case
        // would start from the screen and the corrected status of the one before.
        SetUp();
        device_status.mode = c.mode;
        device_status.language = c.language;
        device_status.device_diary_period = c.period;
        // SetUp primed for valid codes; priming again makes the bad ones go through a true first
        // refresh, as at a connection.
        prime_as_at_start();
        refresh_take_status();
        EXPECT_EQ(device_status.mode, c.mode_after) << c.what;
        EXPECT_EQ(device_status.language, c.language_after) << c.what;
        EXPECT_EQ(device_status.device_diary_period, c.period_after) << c.what;
        EXPECT_EQ(control(IDC_MODE_LIST).selected, c.mode_after) << c.what;
        EXPECT_EQ(control(IDC_DEVICE_DIARY_PERIOD).selected, c.period_after) << c.what;
        EXPECT_EQ(control(IDC_EXIT).text, "Exit") << c.what;
        EXPECT_TRUE(control(IDC_ENGLISH).checked) << c.what;
    }
}

// Mode 7 is corrected to Dose before the controls are chosen, so the buttons, the unit and the
// threshold (50, the dose limit) all follow the corrected code.
TEST_F(Refresh, DoseModeSwapsTheButtons) {
    device_status.mode = 7;
    refresh_take_status();
    EXPECT_FALSE(control(IDC_SUB_BACKGROUND).shown);
    EXPECT_FALSE(control(IDC_RESET).shown);
    EXPECT_TRUE(control(IDC_CLEAR_DOSE).shown);
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT).text, en(TXT_UNIT_USV));
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "50.00");
}

TEST_F(Refresh, AlphaAndBetaGetTheRaisedTwo) {
    device_status.mode = MODE_ALPHA;
    refresh_take_status();
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT).text, en(TXT_UNIT_PER_MIN_CM));
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT_SQUARED).text, "2");
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "100.50");
    // Leaving Alpha has to blank the raised 2, which is a control of its own beside the unit;
    // otherwise it would stay next to a unit that has no square.
    device_status.mode = MODE_SCAN;
    refresh_take_status();
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT).text, en(TXT_UNIT_PER_SEC));
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT_SQUARED).text, " ");
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "500.00");
}

// Negative modes are not corrected. The first refresh runs in Gamma so that there are texts to
// keep, and the changed scan threshold proves that -1 is not taken for the first mode.
TEST_F(Refresh, NegativeModeShowsNoUnitSelectionOrThreshold) {
    refresh_take_status();
    device_status.mode = -1;
    device_status.scan_threshold = 1;
    refresh_take_status();
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT).text, en(TXT_UNIT_USV_H));  // kept
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT_SQUARED).text, " ");
    EXPECT_EQ(control(IDC_MODE_LIST).selected, -1);
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "10.00");
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).writes, 1);
}

TEST_F(Refresh, LanguageChangeRelabelsRefillsAndRedraws) {
    refresh_take_status();
    int threshold_writes = control(IDC_THRESHOLD_EDIT).writes;
    device_status.language = 0;
    refresh_take_status();
    EXPECT_EQ(control(IDC_EXIT).text, ru(TXT_EXIT));
    EXPECT_EQ(control(IDC_TIME_FRAME).text, ru(TXT_TIME));
    // The list is emptied before it is refilled: five items, not ten. Refilling must also restore
    // the selection, checked two lines down.
    EXPECT_EQ(control(IDC_MODE_LIST).items.size(), 5u);
    EXPECT_EQ(control(IDC_MODE_LIST).items[0], ru(TXT_SCAN));
    EXPECT_EQ(control(IDC_MODE_LIST).selected, MODE_GAMMA);
    EXPECT_EQ(control(IDC_DEVICE_DIARY_PERIOD).items[3], ru(TXT_30_MIN));
    EXPECT_EQ(control(IDC_DEVICE_DIARY_PERIOD).selected, 2);
    EXPECT_EQ(control(IDC_THRESHOLD_UNIT).text, ru(TXT_UNIT_USV_H));
    // The threshold's value is the same, yet it is written once more, since a language change
    // rewrites that section as a whole.
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).writes, threshold_writes + 1);
    EXPECT_TRUE(control(IDC_RUSSIAN).checked);
    EXPECT_FALSE(control(IDC_ENGLISH).checked);
    EXPECT_EQ(fake_screen.caption_writes, 2);
    EXPECT_TRUE(fake_screen.last_draw_refresh_all);
}

// A new serial number alone does not touch the caption. It appears when a language change next
// builds the caption from the current status, so 99 shows up only then.
TEST_F(Refresh, CaptionFollowsOnlyALanguageChange) {
    refresh_take_status();
    device_status.serial_number = 99;
    refresh_take_status();
    EXPECT_EQ(fake_screen.caption_writes, 1);
    device_status.language = 0;
    refresh_take_status();
    EXPECT_NE(fake_screen.caption.find("99"), std::string::npos);
}

TEST_F(Refresh, TypeFiveHasThreeModesAndNoDeviceDiary) {
    device_status.device_type = 5;
    device_status.mode = MODE_ALPHA;
    refresh_take_status();
    EXPECT_EQ(control(IDC_MODE_LIST).items.size(), 3u);
    // Alpha is code 3, one past the last index of a three-item list, so nothing is selected.
    EXPECT_EQ(control(IDC_MODE_LIST).selected, -1);
    // The loop relies on the device diary's control ids being consecutive, from the frame to the
    // write button.
    for (int id = IDC_DEVICE_DIARY_FRAME; id <= IDC_DEVICE_DIARY_WRITE; ++id)
        EXPECT_FALSE(control(id).enabled) << id;
}

// While the flag is set, the hour must not be remembered as shown. If it were, the refresh after
// editing would find 8 equal to 8 and leave "07" standing.
TEST_F(Refresh, ClockEditsAreLeftAloneWhileOneIsEdited) {
    refresh_take_status();
    shown_controls.editing_clock = true;
    device_status.clock_hour = 8;
    refresh_take_status();
    EXPECT_EQ(control(IDC_CLOCK_HOUR).text, "07");
    shown_controls.editing_clock = false;
    refresh_take_status();
    EXPECT_EQ(control(IDC_CLOCK_HOUR).text, "08");
}

// Editing protects the typed text against a new threshold in the same mode. A mode change ends the
// edit, as the text belonged to the old mode's limit: the flag is cleared and the dose limit is
// shown.
TEST_F(Refresh, ThresholdEditIsLeftAloneUntilTheModeChanges) {
    refresh_take_status();
    refresh_flags.editing_threshold = true;
    device_status.gamma_threshold = 20;
    refresh_take_status();
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "10.00");
    EXPECT_TRUE(refresh_flags.editing_threshold);
    device_status.mode = MODE_DOSE;
    refresh_take_status();
    EXPECT_EQ(control(IDC_THRESHOLD_EDIT).text, "50.00");
    EXPECT_FALSE(refresh_flags.editing_threshold);
}

TEST_F(Refresh, ModeChangeHidesTheBackgroundForThatRefresh) {
    // NAN compares unequal to zero, which is why it counts as on.
    device_status.background_rate = NAN;  // not a number: counts as on
    refresh_take_status();
    EXPECT_TRUE(control(IDC_SUB_BACKGROUND).checked);
    // The check box and the panel differ for this one refresh: the box is checked while the panel
    // is told the background is off. The next refresh, with no mode change, brings them together.
    EXPECT_FALSE(fake_screen.last_draw_background_on);  // the mode section ran
    refresh_take_status();
    EXPECT_TRUE(fake_screen.last_draw_background_on);
    device_status.background_rate = 0;
    refresh_take_status();
    EXPECT_FALSE(control(IDC_SUB_BACKGROUND).checked);
}

// One click per refresh for as long as the value is over, not one per crossing: two refreshes give
// two clicks, and the third, no longer over, adds none.
TEST_F(Refresh, ClicksWhileOverThreshold) {
    fake_screen.over_threshold_on_draw = true;
    refresh_take_status();
    refresh_take_status();
    EXPECT_EQ(fake_screen.clicks, 2);
    fake_screen.over_threshold_on_draw = false;
    refresh_take_status();
    EXPECT_EQ(fake_screen.clicks, 2);
}

// The directions differ: mode 7 becomes Dose but -1 stays, a language outside 0 and 1 becomes
// English, and a period outside the list becomes 0, Off.
TEST(RefreshRules, Corrections) {
    EXPECT_EQ(corrected_mode(7), MODE_DOSE);
    EXPECT_EQ(corrected_mode(4), MODE_BETA);
    EXPECT_EQ(corrected_mode(-1), -1);
    EXPECT_EQ(corrected_language(5), 1);
    EXPECT_EQ(corrected_language(-1), 1);
    EXPECT_EQ(corrected_language(0), 0);
    EXPECT_EQ(corrected_device_diary_period(9), 0);
    EXPECT_EQ(corrected_device_diary_period(-1), 0);
    EXPECT_EQ(corrected_device_diary_period(3), 3);
}

TEST(RefreshRules, PrimingNeverOverflows) {
    device_status = DeviceStatus{};
    // For the largest int, adding one to get a different value would be signed overflow, which is
    // undefined. Priming must find a differing value without it.
    device_status.language = 2147483647;
    prime_shown_values();
    EXPECT_NE(shown_values.language, device_status.language);
}

TEST(OperatorTexts, PromptsInBothLanguages) {
    EXPECT_STREQ(prompt_text(PROMPT_CLEAR_DOSE, 1), "Clear dose ?");
    EXPECT_STREQ(prompt_text(PROMPT_CLEAR_DOSE, 0), "\xD1\xE1\xF0\xEE\xF1\xE8\xF2\xFC \xE4\xEE\xE7\xF3 ?");
    EXPECT_STREQ(prompt_text(PROMPT_CLEAR_DEVICE_DIARY, 2), "Clear diary ?");
    EXPECT_STREQ(prompt_caption(PROMPT_CLEAR_LOCAL_DIARY, 1), "Confirm");
    EXPECT_STREQ(prompt_caption(PROMPT_CLEAR_DOSE, 0), "\xCF\xEE\xE4\xF2\xE2\xE5\xF0\xE6\xE4\xE5\xED\xE8\xE5");
    EXPECT_STREQ(prompt_text(PROMPT_SELECT_DIARY_FIRST, 1), "Select diary file first");
    // This prompt has no caption in the table, so callers must be ready for a null pointer.
    EXPECT_EQ(prompt_caption(PROMPT_SELECT_DIARY_FIRST, 0), nullptr);
}

// Leading digits count and the first other character ends the number: "7x" is 7, while "-3" stops
// at the sign and gives 0, as an empty field does.
TEST(OperatorTexts, ClockFieldParse) {
    EXPECT_EQ(parse_clock_field("07"), 7);
    EXPECT_EQ(parse_clock_field("7x"), 7);
    EXPECT_EQ(parse_clock_field(""), 0);
    EXPECT_EQ(parse_clock_field("-3"), 0);
    EXPECT_EQ(parse_clock_field("59"), 59);
}

}  // namespace
