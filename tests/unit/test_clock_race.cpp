// The clock commands beside a racing parser: a second thread parses, in a
// loop, status blocks that carry another clock and date (11:11:11 on
// 11.11.11), as the poller may while the operator syncs or edits the clock.
// Every date and time command sent must still carry the time meant: the PC's
// for "Sync with PC", the typed value for a clock edit. Run under
// ThreadSanitizer too (label threads).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/commands.h"
#include "link/device_status.h"
#include "link/status_parser.h"
#include "tests/unit/fake_send_command.h"

namespace {

// Parses the instrument's block until stopped; counts its parses so a test
// can make sure the two threads really met.
struct RacingParser {
    std::atomic<bool> stop{false};
    std::atomic<long> parses{0};
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            std::vector<uint8_t> block(STATUS_BLOCK_SIZE, 0);
            const char* text = "t11,11,11,u11,11,11,S1,Z";
            std::memcpy(block.data(), text, std::strlen(text));
            while (!stop.load(std::memory_order_relaxed)) {
                parse_status_block(block.data());
                parses.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    void finish() {
        stop = true;
        thread.join();
    }
};

// Enough rounds that a split between the write-back and the formatting is
// met many times over (it was met in most rounds when it existed).
constexpr int ROUNDS = 20000;

// Waits until the parser thread has parsed at least once, so the rounds run
// against a live parser.
void wait_for_first_parse(const RacingParser& parser) {
    while (parser.parses.load() == 0) std::this_thread::yield();
}

std::string date_text(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "u%02d,%02d,%02d\r", year, month, day);
    return text;
}

std::string time_text(int hour, int minute, int second) {
    char text[32];
    std::snprintf(text, sizeof text, "t%02d,%02d,%02d\r", hour, minute, second);
    return text;
}

TEST(ClockRace, SyncSendsThePcTimeWhateverTheParserWrites) {
    fake_link_reset();
    RacingParser parser;
    parser.start();
    wait_for_first_parse(parser);
    int wrong = 0;
    std::string first_wrong;
    for (int i = 0; i < ROUNDS; ++i) {
        // Never 11 in any field, so the instrument's clock cannot pass for the PC's.
        plat::LocalTime now{2020 + i % 10, 1 + i % 10, 12 + i % 17, 12 + i % 12, 12 + i % 48, 12 + i % 48};
        fake_link.now = now;
        fake_link.sent.clear();
        ASSERT_EQ(0, sync_device_clock());
        std::vector<std::string> want = {date_text(now.year - 2000, now.month, now.day),
                                         time_text(now.hour, now.minute, now.second)};
        if (fake_link.sent != want) {
            if (!wrong) first_wrong = fake_link.sent.size() == 2 ? fake_link.sent[0] + fake_link.sent[1] : "?";
            ++wrong;
        }
    }
    parser.finish();
    EXPECT_EQ(0, wrong) << wrong << " of " << ROUNDS << " syncs sent another time, the first: " << first_wrong;
}

// Which part of the texts an edit must fix: the typed number in its place
// (and the seconds 0 for the hour and the minute); the other fields are the
// instrument's last report or the previous edit's, both fine.
struct EditCase { ClockField field; int value; };

bool carries(const EditCase& c, const std::vector<std::string>& sent) {
    if (sent.size() != 2) return false;
    int year, month, day, hour, minute, second;
    if (std::sscanf(sent[0].c_str(), "u%d,%d,%d\r", &year, &month, &day) != 3) return false;
    if (std::sscanf(sent[1].c_str(), "t%d,%d,%d\r", &hour, &minute, &second) != 3) return false;
    if (sent[0] != date_text(year, month, day) || sent[1] != time_text(hour, minute, second)) return false;
    switch (c.field) {
    case CLOCK_FIELD_HOUR: return hour == c.value && second == 0;
    case CLOCK_FIELD_MINUTE: return minute == c.value && second == 0;
    case CLOCK_FIELD_DAY: return day == c.value;
    case CLOCK_FIELD_MONTH: return month == c.value;
    case CLOCK_FIELD_YEAR: return year == c.value;
    }
    return false;
}

TEST(ClockRace, EachEditSendsTheTypedValueWhateverTheParserWrites) {
    fake_link_reset();
    RacingParser parser;
    parser.start();
    wait_for_first_parse(parser);
    // In range, so the clamps keep them; never 11, the instrument's own.
    const EditCase cases[] = {{CLOCK_FIELD_HOUR, 7}, {CLOCK_FIELD_MINUTE, 42}, {CLOCK_FIELD_DAY, 29},
                              {CLOCK_FIELD_MONTH, 3}, {CLOCK_FIELD_YEAR, 30}};
    for (const EditCase& c : cases) {
        int wrong = 0;
        std::string first_wrong;
        for (int i = 0; i < ROUNDS / 5; ++i) {
            fake_link.sent.clear();
            ASSERT_EQ(0, edit_device_clock(c.field, c.value));
            if (!carries(c, fake_link.sent)) {
                if (!wrong) first_wrong = fake_link.sent.size() == 2 ? fake_link.sent[0] + fake_link.sent[1] : "?";
                ++wrong;
            }
        }
        EXPECT_EQ(0, wrong) << "edit of field " << c.field << " = " << c.value << ": " << wrong << " of " << ROUNDS / 5
                            << " sent another value, the first: " << first_wrong;
    }
    parser.finish();
}

// An out-of-range edit is still clamped, in the same step: a month of 0
// goes out as 01, an hour of 99 as 23, with the parser running.
TEST(ClockRace, EditsAreClampedWhateverTheParserWrites) {
    fake_link_reset();
    RacingParser parser;
    parser.start();
    wait_for_first_parse(parser);
    int wrong = 0;
    for (int i = 0; i < ROUNDS / 10; ++i) {
        fake_link.sent.clear();
        ClockField field = i % 2 ? CLOCK_FIELD_MONTH : CLOCK_FIELD_HOUR;
        ASSERT_EQ(0, edit_device_clock(field, i % 2 ? 0 : 99));
        if (!carries(EditCase{field, i % 2 ? 1 : 23}, fake_link.sent)) ++wrong;
    }
    parser.finish();
    EXPECT_EQ(0, wrong);
}

}  // namespace
