// The connection's hand-off between the session's thread (this test's
// thread) and the poller, with the real session and link code over a
// scripted drive and a front end that records the session's events. Ticks
// are driven by hand; the tests wait for poll_requested to drop instead of
// sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "events_recording.h"
#include "fake_block_io.h"
#include "link/device_status.h"
#include "session/connection.h"

namespace {

// Checks a connection from start to end through two records: the log of operations on the fake
// drive and the list of calls made to the front end. start_connection returns with the first block
// parsed. After that, a tick with no poll running hands over the block already fetched and raises
// poll_requested, which drops when the poller's exchange is over, so a block is shown one tick
// after its poll. Holding reads freezes the poller inside an exchange, which makes its overlap
// with ticks and with closing repeatable.
const RecordedEvents& events = recorded_events;

// device_status.dose_rate as each refresh handed it over.
std::vector<double> refreshed_dose_rate() {
    std::vector<double> out;
    for (const DeviceStatus& s : recorded_events.refreshed) out.push_back(s.dose_rate);
    return out;
}

int count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The condition is tested before the deadline, so one that already holds succeeds without a sleep.
// The steady clock keeps a change of the system time from stretching or cutting the wait.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool wait_idle() {
    // Tests read plain globals such as device_status right after this returns, so the load must
    // acquire what the poller wrote before the flag was cleared.
    return wait_until([] { return session_flags.poll_requested.load(std::memory_order_acquire) == 0; });
}

int flag(const std::atomic<int>& f) { return f.load(std::memory_order_acquire); }

// Writes attempted after log position `from`, as "text" or "text:failed".
std::vector<std::string> writes_since(size_t from) {
    std::vector<fake::Op> ops = fake::ops();
    std::vector<std::string> out;
    for (size_t i = from; i < ops.size(); ++i)
        if (ops[i].kind == "write") out.push_back(ops[i].ok ? ops[i].text : ops[i].text + ":failed");
    return out;
}

bool is_exit_command(const std::string& text) { return text == "Z" || text == "l0" || text == "a"; }


class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        recorded_events_reset();
        device_status = DeviceStatus{};
    }
    void TearDown() override {
        // A held read has to be let go first: end_connection waits for the poller, which cannot
        // leave its loop while it is stuck in a read.
        fake::hold_reads(false);
        if (poller_running() && count(events.calls, "ended") == 0) end_connection(0);
        // The next test resets the same globals, so a poller still alive would work on them in the
        // middle of that test.
        EXPECT_TRUE(wait_until([] { return poller_running() == 0; }));
    }
    void connect() {
        ASSERT_EQ(start_connection(), 0);
        ASSERT_EQ(flag(session_flags.poll_requested), 0);
    }
    // One tick after the last poll finished: refresh and request the next.
    void tick_and_poll() {
        on_refresh_tick();
        ASSERT_TRUE(wait_idle());
    }
};

TEST_F(Connection, TickDuringRunningPollChangesNothing) {
    fake::set_status("d1.5,Z");
    connect();
    EXPECT_EQ(events.calls, std::vector<std::string>{"connected"});
    EXPECT_EQ(device_status.dose_rate, 1.5);

    // The first tick refreshes from the first block and asks for the second.
    fake::hold_reads(true);
    on_refresh_tick();
    ASSERT_TRUE(fake::wait_read_held(20000));
    ASSERT_EQ(refreshed_dose_rate(), std::vector<double>{1.5});
    std::vector<std::string> calls_before = events.calls;
    size_t ops_before = fake::ops().size();

    for (int i = 0; i < 3; ++i) on_refresh_tick();
    EXPECT_EQ(events.calls, calls_before);
    EXPECT_EQ(fake::ops().size(), ops_before);
    EXPECT_EQ(flag(session_flags.poll_requested), 1);
    EXPECT_EQ(flag(session_flags.link_failed), 0);

    // Changed while the read is held, because a held read delivers the text in force at its
    // release. The next tick therefore hands over 2.5 and not a second 1.5.
    fake::set_status("d2.5,Z");
    fake::hold_reads(false);
    ASSERT_TRUE(wait_idle());
    on_refresh_tick();
    EXPECT_EQ(refreshed_dose_rate(), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(flag(session_flags.poll_requested), 1);
}

struct LossCase {
    const char* name;
    std::function<void()> lose;
};
// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class ConnectionLoss : public Connection, public ::testing::WithParamInterface<LossCase> {};

TEST_P(ConnectionLoss, EndsWithinTwoTicksWithoutExitCommands) {
    connect();
    tick_and_poll();
    GetParam().lose();

    int ticks = 0;
    // The session learns of the loss from a poll: the first tick asks for the poll that fails, and
    // the second finds the failure and closes. Hence two ticks at most.
    while (count(events.calls, "ended") == 0 && ticks < 2) {
        on_refresh_tick();
        ++ticks;
        ASSERT_TRUE(wait_idle());
    }
    ASSERT_EQ(count(events.calls, "ended"), 1) << "still connected after " << ticks << " ticks";
    std::vector<std::string> tail(events.calls.end() - 3, events.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ending", "lost", "ended"}));
    EXPECT_EQ(count(events.calls, "lost"), 1);
    // The kind has to be checked along with the text, because a read is logged with its block and
    // a block can be just "Z".
    for (const fake::Op& op : fake::ops()) EXPECT_FALSE(op.kind == "write" && is_exit_command(op.text)) << op.text;
    EXPECT_EQ(poller_running(), 0);
    EXPECT_EQ(fake::outstanding_pages(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lost, ConnectionLoss,
    ::testing::Values(LossCase{"Unplugged", [] { fake::set_present(false); }},
                      LossCase{"StatusFileWrongSize", [] { fake::queue_read_failure(); }}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(Connection, BlockWithoutEndLetterMidConnectionIsShownAndPollingGoesOn) {
    fake::set_status("d1.5,Z");
    connect();
    tick_and_poll();
    fake::queue_status("d2.5,M7,");
    tick_and_poll();  // shows the second block, fetches the one without "Z"
    EXPECT_EQ(flag(session_flags.data_ready), 1);
    EXPECT_EQ(flag(session_flags.link_failed), 0);

    // Counts the polls by their command. Exactly one more after the tick shows that in
    // mid-connection a block without its end letter does not make the poller ask again at once,
    // unlike during the start.
    int polls = count(fake::delivered_commands(), "2");
    on_refresh_tick();
    EXPECT_EQ(refreshed_dose_rate(), (std::vector<double>{1.5, 1.5, 2.5}));
    EXPECT_EQ(flag(session_flags.poll_requested), 1);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(count(fake::delivered_commands(), "2"), polls + 1);
    EXPECT_EQ(device_status.dose_rate, 1.5);
    // The last block carries no M field, so the 7 comes from the block before it: parsing
    // overwrites the fields it meets and leaves the others.
    EXPECT_EQ(device_status.serial_number, 7);
}

TEST_F(Connection, FirstBlockWithoutEndLetterIsAskedForAgain) {
    fake::set_status("d3.5,Z");
    fake::queue_status("Z");      // the handshake's read, not parsed
    fake::queue_status("d1.5,");  // first poll: no end letter
    connect();
    // One command for each read: the handshake takes "Z", the first poll takes "d1.5," and is
    // repeated, and the repeat gets the standing "d3.5,Z".
    EXPECT_EQ(count(fake::delivered_commands(), "2"), 3);
    EXPECT_EQ(device_status.dose_rate, 3.5);
    EXPECT_EQ(events.calls, std::vector<std::string>{"connected"});
}

struct FailedStart {
    const char* name;
    std::function<void()> script;
    bool touches_drive;
};
void PrintTo(const FailedStart& c, std::ostream* os) { *os << c.name; }

class ConnectionFailedStart : public Connection, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(ConnectionFailedStart, ShowsTheBoxOnceAndSendsNothingAfter) {
    GetParam().script();
    // A failed start does not close up after itself; the caller has to follow with
    // end_connection(1).
    ASSERT_EQ(start_connection(), 1);
    size_t from = fake::ops().size();
    end_connection(1);

    EXPECT_EQ(events.calls,
              (std::vector<std::string>{"ending", "lost", "ended"}));
    EXPECT_EQ(writes_since(from), std::vector<std::string>{});
    EXPECT_EQ(poller_running(), 0);
    EXPECT_EQ(fake::outstanding_pages(), 0);
    bool touched = false;
    for (const fake::Op& op : fake::ops())
        touched |= op.kind == "exists" || op.kind == "write" || op.kind == "read";
    EXPECT_EQ(touched, GetParam().touches_drive);
}

// Queued results are used up in read order. In FirstPollFails "Z" satisfies the handshake and the
// failure meets the first poll, while in HandshakeWrongSize the failure is at the front.
INSTANTIATE_TEST_SUITE_P(
    Start, ConnectionFailedStart,
    ::testing::Values(
        FailedStart{"NoDrive", [] { fake::set_drive(0); }, false},
        FailedStart{"HandshakeWrongSize", [] { fake::queue_read_failure(); }, true},
        FailedStart{"FirstPollFails", [] { fake::queue_status("Z"); fake::queue_read_failure(); }, true},
        // Bounded: the start gives up after asking for a complete block for a while.
        FailedStart{"NeverAnEndLetter", [] { fake::set_status("d1.5,"); }, true}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return std::string(info.param.name); });

TEST_F(Connection, ClosingSendsTheExitCommandsInOrderAfterThePoller) {
    connect();
    tick_and_poll();
    size_t from = fake::ops().size();
    end_connection(0);

    EXPECT_EQ(writes_since(from), (std::vector<std::string>{"Z", "l0", "a"}));
    EXPECT_EQ(events.calls.front(), "connected");
    EXPECT_EQ(std::vector<std::string>(events.calls.end() - 2, events.calls.end()),
              (std::vector<std::string>{"ending", "ended"}));
    EXPECT_EQ(count(events.calls, "lost"), 0);
    // The buffer goes back before the exit sequence, and only after the last read.
    std::vector<fake::Op> ops = fake::ops();
    auto free_at = std::find_if(ops.begin(), ops.end(), [](const fake::Op& o) { return o.kind == "free"; });
    ASSERT_NE(free_at, ops.end());
    for (auto it = free_at; it != ops.end(); ++it) EXPECT_NE(it->kind, "read");
    EXPECT_EQ(fake::outstanding_pages(), 0);
}

TEST_F(Connection, FailedExitCommandStopsTheSequence) {
    connect();
    tick_and_poll();
    size_t from = fake::ops().size();
    fake::set_present(false);
    end_connection(0);
    EXPECT_EQ(writes_since(from), std::vector<std::string>{"Z:failed"});
    EXPECT_EQ(count(events.calls, "lost"), 0);
    EXPECT_EQ(count(events.calls, "ended"), 1);
}

TEST_F(Connection, ClosingDuringAPollWaitsForItsExchange) {
    connect();
    fake::hold_reads(true);
    on_refresh_tick();
    ASSERT_TRUE(fake::wait_read_held(20000));
    // The command is already in the log and a read is logged when it completes, so the held read
    // is the first entry after this position.
    size_t from = fake::ops().size();
    // end_connection blocks this thread until the poller is out, so another one has to release the
    // read. Waiting for stop_requested first makes sure the stop arrives in the middle of the
    // exchange.
    std::thread release([] {
        wait_until([] { return session_flags.stop_requested.load(std::memory_order_acquire) == 1; });
        fake::hold_reads(false);
    });
    end_connection(0);
    release.join();

    std::vector<fake::Op> ops = fake::ops();
    std::vector<std::string> seen;
    for (size_t i = from; i < ops.size(); ++i)
        if (ops[i].kind != "exists") seen.push_back(ops[i].kind + " " + ops[i].text);
    // The buffer goes back and the exit sequence starts only once the cycle is over.
    EXPECT_EQ(seen, (std::vector<std::string>{"read Z", "free ", "write Z", "write l0", "write a"}));
    EXPECT_EQ(fake::outstanding_pages(), 0);
}

TEST_F(Connection, PollerStuckInAnExchangeIsLetGoWithoutTouchingItsBuffer) {
    connect();
    fake::hold_reads(true);
    on_refresh_tick();
    ASSERT_TRUE(fake::wait_read_held(20000));
    size_t from = fake::ops().size();
    end_connection(0);  // gives up waiting after a bound

    EXPECT_EQ(poller_running(), 1);
    EXPECT_EQ(count(events.calls, "ended"), 1);
    EXPECT_EQ(writes_since(from), std::vector<std::string>{});
    // The stuck read may still fill the buffer, so it must not be freed while the poller is in
    // there.
    EXPECT_EQ(fake::outstanding_pages(), 1);

    fake::hold_reads(false);
    // Once the read returns, the poller leaves on its own, without sending the exit commands late.
    ASSERT_TRUE(wait_until([] { return poller_running() == 0; }));
    EXPECT_EQ(writes_since(from), std::vector<std::string>{});
}

// When the last completed poll may still stand for the instrument's state:
// within the limit after it, never when there was none.
TEST(PollAge, RecentWithinTheLimitOnly) {
    struct Case {
        int64_t last, now, limit;
        bool recent;
    };
    // An age equal to the limit still counts as recent, and so does a negative one. In the last
    // two rows the limit is 3500, so 4500 - 1000 passes and 4501 - 1000 does not.
    const Case cases[] = {
        {0, 1000, 700, false},     // no poll completed yet
        {1000, 1000, 700, true},
        {1000, 1700, 700, true},   // exactly a tick
        {1000, 1701, 700, false},
        {1000, 990, 700, true},    // ended after "now" was read, on another thread
        {1000, 4500, int64_t{NOT_ANSWERING_TICKS} * REFRESH_TICK_MS, true},
        {1000, 4501, int64_t{NOT_ANSWERING_TICKS} * REFRESH_TICK_MS, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(poll_recent(c.last, c.now, c.limit), c.recent) << c.last << " " << c.now << " " << c.limit;
}

// Returns when the clock is strictly past ms. The age limits are inclusive, so stopping at
// equality would leave a stamp still recent.
void sleep_until_clock(int64_t ms) {
    while (poll_clock_ms() <= ms) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(Connection, EveryPollThatReadsABlockIsStampedAFailedOneIsNot) {
    fake::set_status("d1.5,Z");
    int64_t before = poll_clock_ms();
    connect();
    int64_t first = session_flags.last_poll_ms.load();
    EXPECT_GE(first, before);
    EXPECT_TRUE(status_fresh_for_record());
    // Without a gap the second stamp could fall in the same millisecond as the first and EXPECT_GT
    // would fail.
    sleep_until_clock(first + 10);
    fake::queue_status("d2.5,");  // no end letter: the instrument answered all the same
    tick_and_poll();
    int64_t second = session_flags.last_poll_ms.load();
    EXPECT_GT(second, first);
    fake::set_present(false);
    sleep_until_clock(second + 10);
    tick_and_poll();
    EXPECT_EQ(flag(session_flags.link_failed), 1);
    EXPECT_EQ(session_flags.last_poll_ms.load(), second);
    sleep_until_clock(second + STATUS_FRESH_MS);
    EXPECT_FALSE(status_fresh_for_record()) << "a tick after the last block read";
}

TEST_F(Connection, AFailedStartLeavesNoCompletedPoll) {
    // A recent stamp, so that status_fresh_for_record would say yes if the start did not clear it.
    session_flags.last_poll_ms = poll_clock_ms();  // as a previous connection left it
    fake::queue_status("Z");
    fake::queue_read_failure();
    ASSERT_EQ(start_connection(), 1);
    EXPECT_EQ(session_flags.last_poll_ms.load(), 0);
    EXPECT_FALSE(status_fresh_for_record());
    end_connection(1);
}

TEST_F(Connection, AHangingPollIsNotAnsweringFiveTicksAfterTheLastBlock) {
    connect();
    int64_t last = session_flags.last_poll_ms.load();
    const int64_t limit = int64_t{NOT_ANSWERING_TICKS} * REFRESH_TICK_MS;
    fake::hold_reads(true);
    on_refresh_tick();
    ASSERT_TRUE(fake::wait_read_held(20000));
    EXPECT_EQ(poll_not_answering(), 0);
    sleep_until_clock(last + limit - 300);
    int early = poll_not_answering();
    // The sleep may overrun on a busy machine, so the early answer is judged only if the clock,
    // read after it, is still within the limit.
    if (poll_clock_ms() <= last + limit) {
        EXPECT_EQ(early, 0) << "before five ticks";
    }
    sleep_until_clock(last + limit);
    EXPECT_EQ(poll_not_answering(), 1);
    fake::hold_reads(false);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(poll_not_answering(), 0) << "the poll has ended";
}

// Ticks that stopped for a while (the loop busy elsewhere) let no poll
// complete either; the poll asked for must itself hang for a tick.
TEST_F(Connection, ALateTickIsNotTakenForAHangingPoll) {
    connect();
    int64_t last = session_flags.last_poll_ms.load();
    // Leaves the last block older than five ticks while no poll is outstanding, the state a
    // stalled loop would produce.
    sleep_until_clock(last + int64_t{NOT_ANSWERING_TICKS} * REFRESH_TICK_MS + 100);
    fake::hold_reads(true);
    on_refresh_tick();
    // Read after the tick, so it cannot be earlier than the request; one tick past it the poll has
    // surely hung that long.
    int64_t asked_by = poll_clock_ms();
    ASSERT_TRUE(fake::wait_read_held(20000));
    int at_once = poll_not_answering();
    if (poll_clock_ms() <= asked_by + REFRESH_TICK_MS) {
        EXPECT_EQ(at_once, 0) << "asked for just now";
    }
    sleep_until_clock(asked_by + REFRESH_TICK_MS);
    EXPECT_EQ(poll_not_answering(), 1) << "hung for a tick as well";
    fake::hold_reads(false);
    ASSERT_TRUE(wait_idle());
}

}  // namespace
