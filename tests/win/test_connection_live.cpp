// The connection's life under Wine against the virtual instrument, with the
// real poller, link and parser. The bench (instrument_link.sh) mounts a fresh
// dosilink-instrument as removable drive G: and maps its bench folder as
// fixed drive E:, where this program reads the command log (E:\commands.log)
// and sends control lines through the file relay (E:\relay\request ->
// E:\relay\reply). The front end is the recording set of events.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "events_recording.h"
#include "instrument_relay.h"
#include "link/device_status.h"
#include "session/connection.h"

namespace {

const RecordedEvents& events = recorded_events;

// device_status.serial_number as each refresh handed it over.
std::vector<int> refreshed_serial() {
    std::vector<int> out;
    for (const DeviceStatus& s : recorded_events.refreshed) out.push_back(s.serial_number);
    return out;
}

int count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}


bool wait_idle() {
    for (int i = 0; i < 2000; ++i) {
        if (session_flags.poll_requested.load(std::memory_order_acquire) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// One 700 ms timer period, then the tick. Before each tick the last poll is
// waited for, so that a slow machine does not turn a tick into a no-op.
void timer_tick() {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(wait_idle());
    on_refresh_tick();
}

bool ended() { return count(events.calls, "ended") > 0; }

class ConnectionLive : public ::testing::Test {
protected:
    void SetUp() override {
        recorded_events_reset();
        ASSERT_EQ(relay_control("plug"), "ok");
        log_start = relay_log_lines().size();
    }
    void TearDown() override {
        if (!ended() && poller_running()) end_connection(1);
    }
    std::vector<std::string> new_log_lines() {
        std::vector<std::string> all = relay_log_lines();
        return std::vector<std::string>(all.begin() + (long)std::min(log_start, all.size()), all.end());
    }
    size_t log_start = 0;
};

TEST_F(ConnectionLive, UnpluggedInstrumentEndsWithTheBoxAndNoExitCommands) {
    ASSERT_EQ(start_connection(), 0);
    EXPECT_EQ(device_status.serial_number, 1001);
    for (int i = 0; i < 5; ++i) timer_tick();
    ASSERT_FALSE(ended());
    EXPECT_EQ(refreshed_serial(), std::vector<int>(5, 1001));
    ASSERT_TRUE(wait_idle());
    size_t polls = new_log_lines().size();
    EXPECT_GE(polls, 7u);  // the handshake, the first block, one per tick

    ASSERT_EQ(relay_control("unplug"), "ok");
    for (int i = 0; i < 2 && !ended(); ++i) timer_tick();
    ASSERT_TRUE(ended()) << "still connected two ticks after the unplug";
    EXPECT_EQ(count(events.calls, "lost"), 1);
    EXPECT_EQ(poller_running(), 0);
    std::vector<std::string> log = new_log_lines();
    EXPECT_EQ(log.size(), polls);
    for (const std::string& l : log) EXPECT_EQ(l, "2");
}

TEST_F(ConnectionLive, NormalEndSendsTheExitCommandsLast) {
    ASSERT_EQ(start_connection(), 0);
    for (int i = 0; i < 3; ++i) timer_tick();
    ASSERT_FALSE(ended());
    end_connection(0);

    EXPECT_EQ(count(events.calls, "lost"), 0);
    EXPECT_EQ(count(events.calls, "ended"), 1);
    std::vector<std::string> log = new_log_lines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), (std::vector<std::string>{"Z", "l0", "a"}));
    for (auto it = log.begin(); it != log.end() - 3; ++it) EXPECT_EQ(*it, "2");
}

TEST_F(ConnectionLive, InstrumentThatNeverEndsItsBlockDoesNotConnect) {
    ASSERT_EQ(relay_control("noend on"), "ok");
    ASSERT_EQ(start_connection(), 1);  // gives up after asking for a while
    size_t sent = new_log_lines().size();
    EXPECT_GE(sent, 3u);  // the handshake and more than one poll
    end_connection(1);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"ending", "lost", "ended"}));
    std::vector<std::string> log = new_log_lines();
    EXPECT_EQ(log.size(), sent);
    for (const std::string& l : log) EXPECT_EQ(l, "2");
}

}  // namespace
