// watch's outputs from a status refreshed by the session (its refresh, the
// panel's change test, the evaluation) with watch's side of its events: the
// text line, the JSON line with the normalized value the diary reader
// gives, the metrics, and the --for durations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/watch/watch_duration.h"
#include "cli/watch/watch_output.h"
#include "cli/watch/watch_state.h"
#include "diary/diary_hooks.h"
#include "link/device_status.h"
#include "present/reading.h"
#include "session/refresh.h"
#include "session/session_events.h"

namespace {

// Made-up values go into the global device_status, the steps of a connection start prime and
// refresh from it, and the tests check what is built from the resulting watch_state.sample: the
// text line, the JSON line, the diary record and the metrics. The status therefore has to be set
// before the refresh. Threshold state lives in the global reading and outlasts a test, so
// refresh_as_at_start clears it first. The duration and interval tests stand apart and feed texts
// straight to two parsers, which leave the caller's number untouched when they refuse.
struct Case {
    const char* name;
    int mode, language;
    double value, threshold;  // into the mode's reading and threshold fields
    const char* text;         // the line after the time
    const char* json_value;   // "value":... as printed
    const char* json_unit;
    double normalized;
    const char* normalized_unit;
};

// Later tests pick rows by index (0 scan, 1 gamma, 5 beta, 6 Russian gamma), so the order matters.
// A null text or unit skips that check. "gamma ranged" shows the three forms of one reading: 1500
// uSv/h is printed as 1.50 mSv/h, is 1.5 in JSON, and is normalized back to 1500.
const Case cases[] = {
    {"scan", MODE_SCAN, 1, 42.4, 100, "  Scan  42 1/sec  \xC2\xB1" "7%", "42", "1/sec", 42, "1/s"},
    {"gamma", MODE_GAMMA, 1, 0.25, 1, "  Gamma  0.25 uSv/h  \xC2\xB1" "7%", "0.25", "uSv/h", 0.25,
     "\xC2\xB5Sv/h"},
    {"gamma ranged", MODE_GAMMA, 1, 1500, 1e9, "  Gamma  1.50 mSv/h  \xC2\xB1" "7%", "1.5", "mSv/h", 1500,
     "\xC2\xB5Sv/h"},
    {"gamma over", MODE_GAMMA, 1, 5, 1, "  Gamma  5.00 uSv/h  \xC2\xB1" "7%  OVER", "5", "uSv/h", 5,
     "\xC2\xB5Sv/h"},
    {"dose", MODE_DOSE, 1, 12.5, 1000, "  Dose  12.5 uSv  00:02:05", "12.5", "uSv", 12.5, "\xC2\xB5Sv"},
    // The normalized value is the diary row's, read back: Scan and Beta rows
    // carry whole numbers, as diary csv lists them.
    {"beta", MODE_BETA, 1, 4.75, 100, "", "4.75", "1/min\xE2\x80\xA2" "cm\xC2\xB2", 5,
     "1/(min\xC2\xB7" "cm\xC2\xB2)"},
    {"gamma russian", MODE_GAMMA, 0, 0.25, 1, nullptr, "0.25", nullptr, 0.25, "\xC2\xB5Sv/h"},
};

void set_status(const Case& c) {
    DeviceStatus& s = device_status;
    // Starts from an empty status, so nothing from the previous case leaks into this one.
    s = DeviceStatus{};
    s.mode = c.mode;
    s.language = c.language;
    s.serial_number = 1001;
    s.device_type = 0;
    // The text line rounds this to 7%, while JSON keeps 7.2.
    s.stat_error = 7.2;
    // 125 seconds is what the dose line prints as 00:02:05.
    s.dose_time = 125;
    std::strcpy(s.firmware_version, "1.07");
    // The other modes get a reading of -1 and a threshold of 1e9, so an output that used the wrong
    // mode's field would show a value or threshold no case expects.
    s.count_rate = s.dose_rate = s.dose = s.alpha_flux = s.beta_flux = -1;  // other modes' fields
    s.scan_threshold = s.gamma_threshold = s.dose_threshold = s.alpha_threshold = s.beta_threshold = 1e9;
    switch (c.mode) {
    case MODE_SCAN: s.count_rate = c.value; s.scan_threshold = c.threshold; break;
    case MODE_GAMMA: s.dose_rate = c.value; s.gamma_threshold = c.threshold; break;
    case MODE_DOSE: s.dose = c.value; s.dose_threshold = c.threshold; break;
    case MODE_BETA: s.beta_flux = c.value; s.beta_threshold = c.threshold; break;
    }
}

// What a start does once its first block is in, then the first refresh.
void prime_as_at_start() {
    prime_shown_values();
    session_connected();
}

void refresh_as_at_start() {
    // Without this, the case after "gamma over" would start with the previous case's
    // over-threshold state.
    reading.was_over = 0;
    reading.over_threshold = 0;
    prime_as_at_start();
    refresh_screen();
}

TEST(WatchOutput, LinesAndRecordFollowTheRefreshedStatus) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_status(c);
        refresh_as_at_start();
        const WatchSample& s = watch_state.sample;
        ASSERT_TRUE(s.have_reading);
        std::string line = watch_text_line(s);
        // The first 19 characters are the date and time, which differ on every run. Only the
        // century is checked here; the comparison below starts after them.
        ASSERT_EQ(line.substr(0, 2), "20");
        ASSERT_EQ(line.back(), '\n');
        if (c.text) {
            // Beta's unit: the panel's, its raised 2 as a superscript.
            std::string want = std::string(c.text);
            if (c.mode == MODE_BETA) want = "  Beta  4.75 1/min\xE2\x80\xA2" "cm\xC2\xB2  \xC2\xB1" "7%";
            EXPECT_EQ(line.substr(19), want + "\n");
        }
        DiaryKeptRecord kept;
        // The 3 is the record's number, which comes back as text in the diary record.
        ASSERT_EQ(watch_record_of(s, 3, &kept), 0);
        const DiaryRecord& r = kept.record;
        EXPECT_EQ(r.number, "3");
        ASSERT_TRUE(r.have_normalized);
        EXPECT_DOUBLE_EQ(r.normalized_value, c.normalized);
        EXPECT_EQ(r.normalized_unit, c.normalized_unit);
        EXPECT_NE(r.instrument.find("1001"), std::string::npos);
        std::string json = watch_json_line(s, &r);
        // The comma after the value makes the match cover the whole number: "42," does not match
        // 42.4.
        EXPECT_NE(json.find(std::string("\"value\":") + c.json_value + ","), std::string::npos) << json;
        if (c.json_unit) {
            EXPECT_NE(json.find(std::string("\"unit\":\"") + c.json_unit + "\""), std::string::npos) << json;
        }
        // Over means strictly above: only the case with 5 against a threshold of 1 expects true.
        EXPECT_NE(json.find(std::string("\"over_threshold\":") + (c.value > c.threshold ? "true" : "false")),
                  std::string::npos) << json;
        EXPECT_NE(json.find("\"serial_number\":1001,"), std::string::npos) << json;
        // A dose carries its time and no error, and the other modes the reverse; the unused one is
        // null, not left out.
        const char* error_and_time = c.mode == MODE_DOSE ? "\"stat_error\":null,\"dose_time\":125,"
                                                         : "\"stat_error\":7.2,\"dose_time\":null,";
        EXPECT_NE(json.find(error_and_time), std::string::npos) << json;
    }
}

TEST(WatchOutput, RussianTextsComeOutInUtf8) {
    set_status(cases[6]);
    refresh_as_at_start();
    std::string line = watch_text_line(watch_state.sample);
    // "Гамма" and "мкЗв/ч" in UTF-8, no Windows-1251 byte left.
    EXPECT_NE(line.find("\xD0\x93\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0"), std::string::npos) << line;
    // Windows-1251 keeps its main Russian letters at 0xC0 to 0xFF. In UTF-8 text the only bytes
    // expected in that range are the lead bytes C2, D0 and D1, so any other would be an
    // unconverted letter.
    for (unsigned char ch : line) EXPECT_FALSE(ch >= 0xC0 && ch <= 0xFF && ch != 0xC2 && ch != 0xD0 && ch != 0xD1) << line;
}

TEST(WatchOutput, NumbersJsonCannotHoldAreNull) {
    Case c = cases[1];
    set_status(c);
    // This makes a NaN, which JSON has no way to write.
    device_status.stat_error = 0.0 / 0.0;
    refresh_as_at_start();
    // With no diary record passed, the normalized value is null and its unit empty, but both keys
    // stay in the line.
    std::string json = watch_json_line(watch_state.sample, nullptr);
    EXPECT_NE(json.find("\"stat_error\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"normalized_value\":null,\"normalized_unit\":\"\""), std::string::npos) << json;
}

TEST(WatchOutput, ACrossingIsTakenOncePerChange) {
    set_status(cases[1]);
    refresh_as_at_start();
    // Cleared after the first refresh, so what is counted below comes only from the step from 0.25
    // to 5.
    reading.crossing_pending = 0;
    device_status.dose_rate = 5;  // over 1
    refresh_screen();
    EXPECT_TRUE(watch_state.sample.values.over_threshold);
    EXPECT_EQ(reading.crossing_pending.load(), 1);
    reading.crossing_pending = 0;
    // A new connection primes and refreshes again: still over, no new crossing.
    prime_as_at_start();
    refresh_screen();
    EXPECT_EQ(reading.crossing_pending.load(), 0);
}

TEST(WatchOutput, AModeThePanelDoesNotKnowIsNoReading) {
    set_status(cases[1]);
    refresh_as_at_start();
    // The line and the JSON are still produced for an unknown mode, with the reading marked as
    // missing instead of repeating the last gamma value.
    device_status.mode = -3;
    refresh_screen();
    EXPECT_FALSE(watch_state.sample.have_reading);
    std::string line = watch_text_line(watch_state.sample);
    EXPECT_EQ(line.substr(19), "  (no reading in this mode)\n");
    std::string json = watch_json_line(watch_state.sample, nullptr);
    EXPECT_NE(json.find("\"mode\":\"\",\"value\":null,\"unit\":\"\""), std::string::npos) << json;
}

TEST(WatchOutput, MetricsLeaveReadingsOutWhileAway) {
    set_status(cases[1]);
    refresh_as_at_start();
    MetricsSnapshot on = watch_metrics_of(watch_state.sample, true, 5, 1, 7);
    EXPECT_TRUE(on.connected);
    EXPECT_EQ(on.serial, "1001");
    EXPECT_EQ(on.mode, MODE_GAMMA);
    EXPECT_TRUE(on.have_reading[METRICS_GAMMA]);
    EXPECT_DOUBLE_EQ(on.reading[METRICS_GAMMA], 0.25);
    EXPECT_TRUE(on.have_threshold);
    EXPECT_DOUBLE_EQ(on.threshold, 1);
    EXPECT_TRUE(on.have_over_threshold);
    MetricsSnapshot off = watch_metrics_of(watch_state.sample, false, 5, 2, 7);
    EXPECT_FALSE(off.connected);
    EXPECT_EQ(off.serial, "1001");
    for (bool have : off.have_reading) EXPECT_FALSE(have);
    EXPECT_FALSE(off.have_stat_error);
    EXPECT_FALSE(off.have_over_threshold);  // nobody knows while it is away
    EXPECT_EQ(off.lost_connections, 2u);
    MetricsSnapshot none = watch_metrics_of(watch_state.sample, false, 0, 0, 0);
    EXPECT_EQ(none.serial, "");  // no instrument seen yet: no labels
}

// The run's record counter: what the diary held when watch opened it is no
// record of this run; every append after is, told in whatever order the
// recorder and the loop tell them; a failed append (count unchanged) is not.
TEST(WatchOutput, DiaryRecordsOfThisRunOnly) {
    watch_state.diary_records_written = 0;
    watch_state.diary_records = 500;  // as the loop sets it at the opening
    diary_count_changed(501);
    diary_count_changed(502);
    diary_count_changed(502);  // a write that failed
    EXPECT_EQ(watch_state.diary_records_written.load(), 2u);
    diary_count_changed(504);  // two appends, told the later one first
    diary_count_changed(503);
    diary_count_changed(505);
    EXPECT_EQ(watch_state.diary_records_written.load(), 5u);
    EXPECT_EQ(watch_state.diary_records.load(), 505);
    watch_state.diary_records = 505;  // opened again after an unplug
    diary_count_changed(506);
    EXPECT_EQ(watch_state.diary_records_written.load(), 6u);
}

TEST(WatchDuration, Texts) {
    struct D { const char* text; int result; double seconds; };
    // A bare number means seconds, and one unit letter may follow it directly: 1.5m is 1.5 * 60 =
    // 90. Zero, signs, spaces and a second letter are refused.
    const D ds[] = {{"90", 0, 90}, {"90s", 0, 90}, {"1.5m", 0, 90}, {"2h", 0, 7200}, {"1d", 0, 86400},
                    {"0.5", 0, 0.5}, {"0", 1, 0}, {"-5", 1, 0}, {"", 1, 0}, {"5 m", 1, 0}, {" 5", 1, 0},
                    {"3w", 1, 0}, {"m", 1, 0}, {"nan", 1, 0}, {"inf", 1, 0}, {"1e300d", 1, 0}, {"5mm", 1, 0}};
    for (const D& d : ds) {
        // No accepted text gives -1, so finding it afterwards proves that a refusal wrote nothing.
        double seconds = -1;
        EXPECT_EQ(watch_parse_duration(d.text, &seconds), d.result) << d.text;
        if (d.result == 0) EXPECT_DOUBLE_EQ(seconds, d.seconds) << d.text;
        else EXPECT_EQ(seconds, -1) << d.text;
    }
}

}  // namespace

namespace {

// Numbers in JSON as the shortest text that reads back: a reading too long
// for the panel's text keeps its size, and a 16-digit value is not padded
// to 17 digits.
TEST(WatchOutput, JsonNumbersAreShortestRoundTrip) {
    struct Number { const char* name; int mode; double value; double stat_error; const char* want; };
    // The gamma row shows why the digits matter: 1e308 divided by 1000 twice is rounded each time
    // and ends at 9.999999999999999e+301, not 1e+302. In the same way 0.1 + 0.7 is not the double
    // 0.8 and needs its 16 digits.
    const Number numbers[] = {
        {"scan 1e308 (the panel's text is cut at 31 characters)", MODE_SCAN, 1e308, 7, "\"value\":1e+308,"},
        // Two divisions by 1000, as the panel makes them.
        {"gamma 1e308 in Sv/h", MODE_GAMMA, 1e308, 7, "\"value\":9.999999999999999e+301,"},
        {"scan 1e30 fills the panel's text exactly", MODE_SCAN, 1e30, 7, "\"value\":1e+30,"},
        {"a 16-digit error", MODE_GAMMA, 0.25, 0.1 + 0.7, "\"stat_error\":0.7999999999999999,"},
        {"the smallest double", MODE_GAMMA, 0.25, 5e-324, "\"stat_error\":5e-324,"},
        {"a whole number", MODE_GAMMA, 0.25, 12, "\"stat_error\":12,"},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.name);
        Case c = n.mode == MODE_SCAN ? cases[0] : cases[1];
        c.value = n.value;
        set_status(c);
        device_status.stat_error = n.stat_error;
        refresh_as_at_start();
        DiaryKeptRecord r;
        ASSERT_EQ(watch_record_of(watch_state.sample, 1, &r), 0);
        std::string json = watch_json_line(watch_state.sample, &r.record);
        EXPECT_NE(json.find(n.want), std::string::npos) << json;
        // The diary record must also carry the large value through in full, not the panel's cut
        // text.
        if (n.mode == MODE_SCAN && n.value == 1e308) {
            EXPECT_NE(json.find("\"normalized_value\":1e+308,"), std::string::npos) << json;
        }
    }
}

// Control characters never reach the terminal raw: \xHH in the text line,
// \u00XX in JSON.
TEST(WatchOutput, ControlCharactersAreEscaped) {
    set_status(cases[1]);
    // ESC ]0; up to the BEL character is the terminal sequence that sets a window title; printed
    // raw, it would act on the user's terminal.
    std::strcpy(device_status.firmware_version, "1.07\x1B]0;owned\x07\x01");
    refresh_as_at_start();
    // A copy, because its texts are overwritten below and the shared sample should stay as
    // refreshed.
    WatchSample s = watch_state.sample;
    std::string json = watch_json_line(s, nullptr);
    EXPECT_NE(json.find("1.07\\u001b]0;owned\\u0007\\u0001"), std::string::npos) << json;
    // The panel's own texts hold none; the line escapes whatever they hold.
    std::strcpy(s.unit_text, "uSv/h\x1B[2J\x7F");
    std::strcpy(s.value_text, "0.25\r");
    std::string line = watch_text_line(s);
    EXPECT_NE(line.find("0.25\\x0D uSv/h\\x1B[2J\\x7F  "), std::string::npos) << line;
    // The loop stops before the last character, the one newline allowed. The cast is needed where
    // char is signed: UTF-8 bytes would be negative there and count as below 0x20. DEL lies above
    // that range and is tested on its own.
    for (size_t i = 0; i + 1 < line.size(); ++i)
        EXPECT_FALSE(static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F) << i << ": " << line;
    EXPECT_EQ(line.back(), '\n');
    // The usual UTF-8 signs stay as they are.
    set_status(cases[5]);
    refresh_as_at_start();
    EXPECT_NE(watch_text_line(watch_state.sample).find("1/min\xE2\x80\xA2" "cm\xC2\xB2  \xC2\xB1" "7%"),
              std::string::npos);
}

TEST(WatchEvery, Texts) {
    // 330 zeros and a 1 make 1e-331, below the smallest double of about 5e-324, so a plain
    // conversion would give zero.
    const std::string tiny = "0." + std::string(330, '0') + "1";
    struct E { std::string text; int result; double seconds; };
    // Unlike a duration, an interval may be zero but takes no unit letter. The upper limit is
    // inclusive: 31536000 seconds, or 365 days, passes and one more is refused. A sign is refused
    // even in "-0", and so is hexadecimal.
    const E es[] = {{"10", 0, 10}, {"0", 0, 0}, {"0.5", 0, 0.5}, {".5", 0, 0.5}, {"1e3", 0, 1000},
                    {"31536000", 0, 31536000}, {"0." + std::string(330, '0'), 0, 0},
                    {"31536001", 1, 0}, {"nan", 1, 0}, {"NaN", 1, 0}, {"inf", 1, 0}, {"1e400", 1, 0},
                    {"-1", 1, 0}, {"-0", 1, 0}, {"+5", 1, 0}, {"", 1, 0}, {" 5", 1, 0}, {"5 ", 1, 0},
                    {"5s", 1, 0}, {"0x10", 1, 0}, {"x", 1, 0}, {"1e", 1, 0}, {".", 1, 0}};
    for (const E& e : es) {
        double seconds = -1;
        EXPECT_EQ(watch_parse_every(e.text.c_str(), &seconds), e.result) << e.text;
        if (e.result == 0) EXPECT_EQ(seconds, e.seconds) << e.text;
        else EXPECT_EQ(seconds, -1) << e.text;
    }
    // Too small for a double, and still no zero: the smallest one above it.
    double seconds = -1;
    ASSERT_EQ(watch_parse_every(tiny.c_str(), &seconds), 0);
    // Zero is a valid interval of its own, so a tiny one must not collapse into it.
    EXPECT_GT(seconds, 0);
    EXPECT_LT(seconds, 1e-300);
}

TEST(WatchDuration, TinyIsStillPositive) {
    const std::string tiny = "0." + std::string(330, '0') + "1";
    // The unit does not rescue the number: 1e-331 days is about 8.6e-327 seconds, still too small
    // for a double.
    for (const std::string& text : {tiny, tiny + "s", tiny + "d", std::string("1e-400")}) {
        double seconds = -1;
        ASSERT_EQ(watch_parse_duration(text.c_str(), &seconds), 0) << text;
        EXPECT_GT(seconds, 0) << text;
        EXPECT_LT(seconds, 1e-300) << text;
    }
    double seconds = -1;
    // The same zeros without the final 1 are a true zero, which a duration refuses however long it
    // is written.
    EXPECT_EQ(watch_parse_duration(("0." + std::string(330, '0')).c_str(), &seconds), 1);
    EXPECT_EQ(watch_parse_duration("0x10", &seconds), 1);
}

}  // namespace
