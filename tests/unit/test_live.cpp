// The live page's pure parts: local ISO times, the history ring, the HTTP
// rules (routes, queries, the header count, answer heads, the connection
// cap, the hosts served, who makes room for whom) and the answers built from a status refreshed the window's way
// through the console hooks.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "live/history_ring.h"
#include "live/http_rules.h"
#include "live/live_api.h"
#include "cli/watch/live_feed.h"
#include "live/live_time.h"
#include "cli/watch/watch_output.h"
#include "cli/watch/watch_state.h"
#include "link/device_status.h"
#include "present/panel_layout.h"
#include "present/reading.h"
#include "session/refresh.h"
#include "session/session_events.h"

namespace {

// --- times

TEST(LiveTime, IsoTextsGoBothWays) {
    struct T { plat::LocalTime t; const char* iso; };
    // Expected pairs for both directions. They cover a common leap day, the leap day of 2000 (a
    // century year divisible by 400), both sides of a year's end, and a time just before 1970, so
    // neither conversion may assume times start there.
    const T ts[] = {
        {{1970, 1, 1, 0, 0, 0}, "1970-01-01T00:00:00"},  {{2026, 12, 25, 3, 10, 0}, "2026-12-25T03:10:00"},
        {{2024, 2, 29, 23, 59, 59}, "2024-02-29T23:59:59"}, {{2000, 2, 29, 12, 0, 1}, "2000-02-29T12:00:01"},
        {{2026, 12, 31, 23, 59, 59}, "2026-12-31T23:59:59"}, {{2027, 1, 1, 0, 0, 0}, "2027-01-01T00:00:00"},
        {{1969, 12, 31, 23, 59, 59}, "1969-12-31T23:59:59"},
    };
    for (const T& t : ts) {
        SCOPED_TRACE(t.iso);
        int64_t civil = live_civil_seconds(t.t);
        char text[LIVE_ISO_SIZE];
        // The text is compared as a C string, so live_iso_text must end it with a NUL. The form
        // "2026-12-25T03:10:00" has 19 characters, and LIVE_ISO_SIZE has to leave room for that
        // NUL as well.
        live_iso_text(civil, text);
        EXPECT_STREQ(text, t.iso);
        int64_t back = 0;
        ASSERT_EQ(live_parse_iso(t.iso, &back), 0);
        EXPECT_EQ(back, civil);
    }
    // One second on is one more, across a year's end.
    EXPECT_EQ(live_civil_seconds({2027, 1, 1, 0, 0, 0}) - live_civil_seconds({2026, 12, 31, 23, 59, 59}), 1);
    // A blank between date and time is accepted as well as the "T" and gives the same seconds. It
    // is the one variation in form that is accepted here; the next test refuses an "x" in the same
    // place.
    int64_t blank = 0;
    ASSERT_EQ(live_parse_iso("2026-12-25 03:10:00", &blank), 0);
    EXPECT_EQ(blank, live_civil_seconds({2026, 12, 25, 3, 10, 0}));
}

// A refusal has two halves: the result is 1, and the caller's number stays untouched. A caller may
// therefore keep a default in the variable and parse over it.
TEST(LiveTime, WhatIsNoTimeIsRefused) {
    // The texts break one rule at a time: a missing or extra part, a one-digit hour, fields out of
    // range, wrong separators, a sign or letter among the digits. 1900 is no leap year, being
    // divisible by 100 but not by 400, so its 29 February is refused, and so is a leap second
    // written as 60.
    for (const char* text : {"", "2026-12-25", "2026-12-25T03:10", "2026-12-25T03:10:00Z", "2026-12-25T3:10:00",
                             "2026-02-29T00:00:00", "1900-02-29T00:00:00", "2026-13-01T00:00:00",
                             "2026-00-10T00:00:00", "2026-04-31T00:00:00", "2026-12-25T24:00:00",
                             "2026-12-25T23:60:00", "2026-12-25T23:59:60", "2026-12-25x03:10:00",
                             "2026/12/25T03:10:00", "+026-12-25T03:10:00", "2026-12-25T03:10:0a"}) {
        // The 7 is a marker that none of these texts could produce as a sensible result; finding
        // it afterwards shows that nothing was written.
        int64_t civil = 7;
        EXPECT_EQ(live_parse_iso(text, &civil), 1) << text;
        EXPECT_EQ(civil, 7) << text;
    }
}

// --- the ring

HistoryPoint point_at(int64_t time, uint32_t steady = 0) {
    HistoryPoint p{};
    // The ring tests use the time as a serial number: appending point_at(i) for rising i lets them
    // read from a copied point's time which append it came from.
    p.time = time;
    p.steady_s = steady;
    // Only the connected flag is set. A point made here has no HISTORY_HAVE_VALUE, so its zero
    // value is not to be read as a measurement.
    p.flags = HISTORY_CONNECTED;
    p.unit = "";
    return p;
}

TEST(HistoryRing, HoldsADayOfTicks) {
    // 86400 / 0.7 is 123428.57, so 123428 ticks would fall just short of a day. The rounded-up
    // 123429 covers 86400.3 s, which the next check confirms.
    EXPECT_EQ(HISTORY_CAPACITY, 123429u);  // 86400 s / 0.7 s, rounded up
    EXPECT_GE(HISTORY_CAPACITY * 0.7, 86400.0);
    HistoryRing ring;
    ASSERT_EQ(history_init(&ring, HISTORY_CAPACITY), 0);
    // Ten appends more than the ring holds overwrite points 0 to 9, so the oldest position still
    // kept is 10.
    for (size_t i = 0; i < HISTORY_CAPACITY + 10; i++) history_append(&ring, point_at(static_cast<int64_t>(i)));
    EXPECT_EQ(history_oldest(ring), 10u);
    // The output has ten places more than the ring keeps, so the count returned is limited by what
    // is held and not by the room offered.
    std::vector<HistoryPoint> out(HISTORY_CAPACITY + 10);
    // Position 0 is already overwritten. The copy has to move on to the oldest kept point instead
    // of returning stale slots, hence out[0].time is 10.
    uint64_t from = 0;
    EXPECT_EQ(history_copy(ring, &from, out.data(), out.size()), HISTORY_CAPACITY);
    EXPECT_EQ(out[0].time, 10);
    EXPECT_EQ(out[HISTORY_CAPACITY - 1].time, static_cast<int64_t>(HISTORY_CAPACITY + 9));
    history_free(&ring);
    EXPECT_EQ(ring.points, nullptr);
}

TEST(HistoryRing, CopiesInSlicesAcrossTheWrap) {
    HistoryRing ring;
    // Five slots and twelve appends put positions 10 and 11 into slots 0 and 1, while 7, 8 and 9
    // sit in slots 2 to 4. A copy in slot order would give the wrong sequence.
    ASSERT_EQ(history_init(&ring, 5), 0);
    uint64_t from = 0;
    HistoryPoint out[8];
    EXPECT_EQ(history_copy(ring, &from, out, 8), 0u);  // nothing kept yet
    for (int i = 0; i < 12; i++) history_append(&ring, point_at(i));
    // 7..11 are held; slot order wraps after 9.
    std::vector<int64_t> seen;
    from = 0;
    size_t n;
    // Each call moves from past what it copied, so the loop walks the ring and ends on the first
    // 0. A slice may be shorter than the two asked for, for example at the wrap, which is why only
    // the upper bound is checked.
    while ((n = history_copy(ring, &from, out, 2)) > 0) {
        EXPECT_LE(n, 2u);
        for (size_t i = 0; i < n; i++) seen.push_back(out[i].time);
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{7, 8, 9, 10, 11}));
    // The position counts appends and is not a slot index: after twelve appends the end is 12,
    // although the ring has only five slots.
    EXPECT_EQ(from, 12u);
    // A reader whose place was overwritten meanwhile goes on from the oldest.
    from = 8;
    // Sixteen appends in all leave 11 to 15 in the ring. The reader standing at 8 has lost 8, 9
    // and 10 and gets the five that are left, starting at 11.
    for (int i = 12; i < 16; i++) history_append(&ring, point_at(i));
    ASSERT_EQ(history_copy(ring, &from, out, 8), 5u);
    EXPECT_EQ(out[0].time, 11);
    EXPECT_EQ(out[4].time, 15);
    history_free(&ring);
    // A ring without slots is refused with 1, so callers have to check the result before they
    // append.
    EXPECT_EQ(history_init(&ring, 0), 1);
}

TEST(HistoryRing, AnswersHoldTheLastDaySinceTheTimeAsked) {
    // Has to be larger than HISTORY_KEEP_SECONDS, or the unsigned subtractions below would wrap.
    // The same type makes the now + 5 case matter: a plain now - steady_s would come out as a huge
    // age and drop the newest point.
    const uint32_t now = 200000;
    // INT64_MIN as the time asked lets every point through, so these two lines test the age alone.
    // The limit is inclusive: exactly HISTORY_KEEP_SECONDS old is kept, one second more is not.
    EXPECT_TRUE(history_wanted(point_at(100, now - HISTORY_KEEP_SECONDS), INT64_MIN, now));
    EXPECT_FALSE(history_wanted(point_at(100, now - HISTORY_KEEP_SECONDS - 1), INT64_MIN, now));
    // Here the age is zero and only the time asked decides. It is inclusive too: a point stamped
    // 100 belongs to an answer since 100, one stamped 99 does not.
    EXPECT_TRUE(history_wanted(point_at(100, now), 100, now));
    EXPECT_FALSE(history_wanted(point_at(99, now), 100, now));
    // A point stamped after the answer began is no older than a day.
    EXPECT_TRUE(history_wanted(point_at(100, now + 5), INT64_MIN, now));
}

// --- HTTP rules

TEST(HttpRules, RoutesAreExactPaths) {
    struct R { const char* target; HttpRoute route; const char* query; };
    // A path matches only as it is written: nothing is decoded, no dots are resolved, case counts,
    // and a trailing or doubled slash makes it another path. What follows the "?" is handed on
    // undecoded and plays no part in the choice.
    const R rs[] = {
        {"/", HTTP_ROUTE_PAGE, ""}, {"/?x=1", HTTP_ROUTE_PAGE, "x=1"}, {"/app.js", HTTP_ROUTE_SCRIPT, ""},
        {"/style.css", HTTP_ROUTE_STYLE, ""}, {"/metrics", HTTP_ROUTE_METRICS, ""},
        {"/api/status", HTTP_ROUTE_STATUS, ""},
        {"/api/history?since=2026-12-25T03:10:00", HTTP_ROUTE_HISTORY, "since=2026-12-25T03:10:00"},
        {"/events", HTTP_ROUTE_EVENTS, ""}, {"/api/history/", HTTP_ROUTE_NOT_FOUND, ""},
        {"/api/../metrics", HTTP_ROUTE_NOT_FOUND, ""}, {"/../metrics", HTTP_ROUTE_NOT_FOUND, ""},
        {"/%2e%2e/metrics", HTTP_ROUTE_NOT_FOUND, ""}, {"//metrics", HTTP_ROUTE_NOT_FOUND, ""},
        {"/Metrics", HTTP_ROUTE_NOT_FOUND, ""}, {"metrics", HTTP_ROUTE_NOT_FOUND, ""},
        {"http://127.0.0.1/metrics", HTTP_ROUTE_NOT_FOUND, ""}, {"*", HTTP_ROUTE_NOT_FOUND, ""},
        {"", HTTP_ROUTE_NOT_FOUND, ""}, {"/app.js.map", HTTP_ROUTE_NOT_FOUND, ""},
        {"/favicon.ico", HTTP_ROUTE_ICON, ""}, {"/favicon.svg", HTTP_ROUTE_NOT_FOUND, ""},
    };
    for (const R& r : rs) {
        // The marker shows that a found route without a query sets the view to empty. For a path
        // not found the view is not checked, so callers should not use it then.
        std::string_view query = "untouched";
        EXPECT_EQ(http_route(r.target, &query), r.route) << r.target;
        if (r.route != HTTP_ROUTE_NOT_FOUND) {
            EXPECT_EQ(query, r.query) << r.target;
        }
    }
    for (const char* m : {"GET", "HEAD"}) EXPECT_TRUE(http_method_allowed(m)) << m;
    // Method names are case-sensitive, so "get" is refused along with the empty text.
    for (const char* m : {"POST", "PUT", "DELETE", "OPTIONS", "TRACE", "CONNECT", "PATCH", "get", ""})
        EXPECT_FALSE(http_method_allowed(m)) << m;
}

TEST(HttpRules, QueryValues) {
    struct Q { const char* query; int result; const char* value; };
    // Result 0 means the name is there, even with no "=" or an empty value; 1 means it is absent;
    // 2 means a broken percent escape. The first of two equal names wins, "+" becomes a blank, and
    // names are decoded before they are compared, so "sinc%65" is "since".
    const Q qs[] = {
        {"since=2026-12-25T03:10:00", 0, "2026-12-25T03:10:00"},
        {"since=2026-12-25T03%3A10%3a00", 0, "2026-12-25T03:10:00"},
        {"a=1&since=x+y&since=second", 0, "x y"},
        {"since", 0, ""}, {"since=", 0, ""}, {"sinc%65=z", 0, "z"},
        {"", 1, ""}, {"a=1&b=2", 1, ""}, {"sincex=1", 1, ""},
        {"since=%zz", 2, ""}, {"since=%2", 2, ""}, {"since=%", 2, ""},
    };
    for (const Q& q : qs) {
        std::string value = "untouched";
        EXPECT_EQ(http_query_value(q.query, "since", &value), q.result) << q.query;
        if (q.result == 0) {
            EXPECT_EQ(value, q.value) << q.query;
        }
    }
}

TEST(HttpRules, TheHeaderEndsAtItsBlankLine) {
    const std::string head = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    // The length includes the blank line, so it is also the offset of the first byte after the
    // header. The next check adds nine bytes of a following request and must get the same number.
    EXPECT_EQ(http_header_length(head.data(), head.size()), head.size());
    EXPECT_EQ(http_header_length((head + "GET /next").data(), head.size() + 9), head.size());
    // With the final line feed missing the header is incomplete, and 0 stands for "not yet". A
    // real header can never have that length.
    EXPECT_EQ(http_header_length(head.data(), head.size() - 1), 0u);
    // Bare line feeds end nothing: only CRLF CRLF does.
    const std::string bare = "GET / HTTP/1.1\nHost: x\n\n";
    EXPECT_EQ(http_header_length(bare.data(), bare.size()), 0u);
    // Arriving in pieces, each looked at once: the end across two reads.
    for (size_t cut = 0; cut <= head.size(); cut++) {
        // The third argument says how many bytes an earlier call has looked at. The second call
        // must still find a CRLF CRLF that began before the cut, so it cannot simply start
        // searching at cut; a cut between the last two bytes, for example, leaves only one new
        // byte.
        size_t first = http_header_length(head.data(), cut, 0);
        size_t second = http_header_length(head.data(), head.size(), cut);
        // At the last cut the first call already has the whole header and answers itself. At the
        // others the first call returns 0 and the second has to find the end.
        EXPECT_EQ(first == 0 ? second : first, head.size()) << cut;
    }
}

TEST(HttpRules, EveryAnswerCarriesTheSafetyHeaders) {
    // Read with the checks below, the arguments are status, content type, body length, whether
    // storing is forbidden, and whether the connection stays open.
    std::string head = http_head(200, "application/json", 12, true, false);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // head begins with the status line.
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    for (const char* line : {"Content-Type: application/json\r\n", "Content-Length: 12\r\n",
                             "X-Content-Type-Options: nosniff\r\n", "Cache-Control: no-store\r\n",
                             "Connection: close\r\n"})
        EXPECT_NE(head.find(line), std::string::npos) << line;
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
    size_t csp = head.find("Content-Security-Policy: ");
    ASSERT_NE(csp, std::string::npos);
    // The policy is cut out up to its line end, so that the forbidden words below are looked for
    // in this one header and not in the rest of the head.
    std::string policy = head.substr(csp, head.find("\r\n", csp) - csp);
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
    // Nothing from elsewhere: no host, scheme or wildcard, nothing inline.
    for (const char* word : {"http", "*", "unsafe", "data:", "blob:"}) EXPECT_EQ(policy.find(word), std::string::npos) << word;
    std::string page = http_head(200, "text/html", 5, false, false);
    EXPECT_EQ(page.find("no-store"), std::string::npos);
    EXPECT_NE(page.find("nosniff"), std::string::npos);
    // A length of -1 means the size is not known beforehand: the head then carries no
    // Content-Length, as an event stream has no end to announce.
    std::string stream = http_head(200, "text/event-stream", -1, true, true);
    EXPECT_EQ(stream.find("Content-Length"), std::string::npos);
    EXPECT_NE(stream.find("Connection: keep-alive\r\n"), std::string::npos);

    std::string refused = http_plain(405, "only GET and HEAD", false);
    EXPECT_EQ(refused.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u);
    EXPECT_NE(refused.find("Allow: GET, HEAD\r\n"), std::string::npos);
    // The body is the message and a line feed: 17 characters and one make the 18 compared.
    EXPECT_EQ(refused.substr(refused.size() - 18), "only GET and HEAD\n");
    EXPECT_NE(http_plain(431, "x", false).find("431 Request Header Fields Too Large"), std::string::npos);
    // For a HEAD request the length still describes the body a GET would get, "not found" and a
    // line feed making 10, but the answer stops after the blank line.
    std::string head_only = http_plain(404, "not found", true);
    EXPECT_NE(head_only.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(head_only.substr(head_only.size() - 4), "\r\n\r\n");
    // Chunk sizes are hexadecimal: the text has 17 characters, hence "11".
    EXPECT_EQ(http_chunk("hello, world!!!!!"), "11\r\nhello, world!!!!!\r\n");
    // In chunked transfer a chunk of size zero ends the body, so passing an empty piece in the
    // middle of a stream would finish it.
    EXPECT_EQ(http_chunk(""), "0\r\n\r\n");
}

TEST(HttpRules, ConnectionsLeaveTheReserveAlone) {
    struct C { long limit, open; int cap; };
    // The cap is 32 at most and 0 at least. In between, 33 descriptors stay free: a limit of 64
    // with 10 open leaves 54, of which 21 become connections; 44 leaves room for one and 43 for
    // none. More open than the limit gives 0, not a negative number.
    const C cs[] = {
        {1024, 10, 32}, {1L << 20, 0, 32}, {1024, 1024, 0}, {64, 10, 21}, {43, 10, 0}, {44, 10, 1}, {10, 20, 0},
    };
    for (const C& c : cs) EXPECT_EQ(http_connection_cap(c.limit, c.open), c.cap) << c.limit << " " << c.open;
    // At the cap, every connection plus the one being refused still leaves the reserve.
    for (long limit : {50L, 64L, 100L, 1024L}) {
        // The sum below counts the 10 already open, the full cap, and one more for a connection
        // that has been accepted just to be refused. Limits too small for the reserve itself give
        // a cap of 0 and are left out of this loop.
        int cap = http_connection_cap(limit, 10);
        EXPECT_LE(10 + cap + 1 + HTTP_DESCRIPTOR_RESERVE, limit) << limit;
    }
}

// Which Host fields are this server's: by the address the connection came
// in on, localhost on loopback, the names and addresses allowed.
TEST(HttpRules, HostsTheServerAnswersTo) {
    const std::vector<std::string> none;
    const std::vector<std::string> allowed = {"station.example", "192.0.2.7", "2001:db8::7"};
    struct H { const char* field; const char* local; bool with_allowed; HttpHostVerdict verdict; };
    const H hs[] = {
        // The address itself, with or without a port.
        {"127.0.0.1:9731", "127.0.0.1", false, HTTP_HOST_OURS}, {"127.0.0.1", "127.0.0.1", false, HTTP_HOST_OURS},
        {"127.0.0.1:", "127.0.0.1", false, HTTP_HOST_OURS}, {" 127.0.0.1:9731\t", "127.0.0.1", false, HTTP_HOST_OURS},
        {"192.168.1.5:9731", "192.168.1.5", false, HTTP_HOST_OURS},
        {"[::1]:9731", "::1", false, HTTP_HOST_OURS}, {"[::1]", "::1", false, HTTP_HOST_OURS},
        {"[0:0:0:0:0:0:0:1]:80", "::1", false, HTTP_HOST_OURS}, {"[2001:DB8::5]", "2001:db8::5", false, HTTP_HOST_OURS},
        {"[::ffff:192.0.2.1]", "::ffff:c000:201", false, HTTP_HOST_OURS},
        // localhost on a loopback address only, in any case.
        {"localhost:9731", "127.0.0.1", false, HTTP_HOST_OURS}, {"LocalHost", "127.0.0.5", false, HTTP_HOST_OURS},
        {"localhost", "::1", false, HTTP_HOST_OURS}, {"localhost:9731", "192.168.1.5", false, HTTP_HOST_OTHER},
        {"localhost.", "127.0.0.1", false, HTTP_HOST_OTHER}, {"x.localhost", "127.0.0.1", false, HTTP_HOST_OTHER},
        // A rebinding site's name, or another address, is not ours.
        {"rebind.attacker.example:9731", "127.0.0.1", false, HTTP_HOST_OTHER},
        {"localhost.attacker.example", "127.0.0.1", false, HTTP_HOST_OTHER},
        {"127.0.0.1.nip.io", "127.0.0.1", false, HTTP_HOST_OTHER}, {"127.0.0.2", "127.0.0.1", false, HTTP_HOST_OTHER},
        {"192.168.1.6", "192.168.1.5", false, HTTP_HOST_OTHER}, {"[::1]", "127.0.0.1", false, HTTP_HOST_OTHER},
        {"127.0.0.1", "::1", false, HTTP_HOST_OTHER}, {"0.0.0.0", "127.0.0.1", false, HTTP_HOST_OTHER},
        {"station.example", "127.0.0.1", false, HTTP_HOST_OTHER}, {"127.0.0.1", "", false, HTTP_HOST_OTHER},
        // The names and addresses allowed, names in any case.
        {"station.example:9731", "192.168.1.5", true, HTTP_HOST_OURS},
        {"Station.EXAMPLE", "127.0.0.1", true, HTTP_HOST_OURS},
        {"192.0.2.7:80", "192.168.1.5", true, HTTP_HOST_OURS}, {"[2001:db8:0::7]", "192.168.1.5", true, HTTP_HOST_OURS},
        {"station.example.attacker.example", "192.168.1.5", true, HTTP_HOST_OTHER},
        {"attacker.station.example", "192.168.1.5", true, HTTP_HOST_OTHER},
        {"station.exampl", "192.168.1.5", true, HTTP_HOST_OTHER}, {"192.0.2.8", "192.168.1.5", true, HTTP_HOST_OTHER},
        // Not a host with an optional port.
        {"", "127.0.0.1", false, HTTP_HOST_MALFORMED}, {":9731", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"::1", "::1", false, HTTP_HOST_MALFORMED}, {"[::1", "::1", false, HTTP_HOST_MALFORMED},
        {"[::1]x", "::1", false, HTTP_HOST_MALFORMED}, {"[127.0.0.1]", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"[fe80::1%25eth0]", "fe80::1", false, HTTP_HOST_MALFORMED},
        {"[localhost]", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"127.0.0.1:x", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"127.0.0.1:123456", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"127.0.0.1:80:80", "127.0.0.1", false, HTTP_HOST_MALFORMED}, {"a b", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"user@127.0.0.1", "127.0.0.1", false, HTTP_HOST_MALFORMED},
        {"127.0.0.1/x", "127.0.0.1", false, HTTP_HOST_MALFORMED},
    };
    // Entries without the allowed names are checked against an empty list, so "station.example" is
    // another's host there and ours only when the list is given.
    for (const H& h : hs)
        EXPECT_EQ(http_host_check(h.field, h.local, h.with_allowed ? allowed : none), h.verdict)
            << "'" << h.field << "' at " << h.local << (h.with_allowed ? " with names allowed" : "");
}

// A peer: an IPv4 address, an IPv6 /64, a link-local address whole.
TEST(HttpRules, PeersAreAddressesOrTheirSlash64) {
    const uint8_t a[4] = {127, 0, 0, 1}, b[4] = {127, 0, 0, 2};
    EXPECT_NE(http_peer_of(a, 4), http_peer_of(b, 4));
    EXPECT_EQ(http_peer_of(a, 4), http_peer_of(a, 4));
    // The first two addresses agree in their first eight bytes and differ after them; the third
    // differs in the eighth. Only the first two may count as one peer.
    uint8_t v6a[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    uint8_t v6b[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0xab, 0xcd, 0, 0, 0, 0, 0, 2};
    uint8_t v6c[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(http_peer_of(v6a, 16), http_peer_of(v6b, 16));  // one host's /64
    EXPECT_NE(http_peer_of(v6a, 16), http_peer_of(v6c, 16));
    uint8_t ll1[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    uint8_t ll2[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_NE(http_peer_of(ll1, 16), http_peer_of(ll2, 16));  // every host of a link shares fe80::/64
    // A share of at least 1 lets any peer connect, and a share below the cap keeps one peer from
    // taking every place. With a cap of 1 both cannot hold, so the share is then 1.
    for (int cap : {1, 2, 3, 21, 32}) {
        EXPECT_GE(http_peer_share(cap), 1) << cap;
        EXPECT_LE(http_peer_share(cap), cap < 2 ? 1 : cap - 1) << cap;  // never all of them, when there are two
    }
    EXPECT_EQ(http_peer_share(32), 16);
}

// Who makes room for a newcomer: the slots a letter each (w waiting, a
// answered, b busy) and a peer digit each, oldest first.
TEST(HttpRules, TheLongestWaitingOfTheLargestPeerMakesRoom) {
    struct R { const char* slots; int cap; int peer; int room; const char* why; };
    // The expected number is an index into the slots, or one of the two special results. With a
    // cap of 4 a peer's share is 2, so "w2 b1 b1" refuses another connection of peer 1 although a
    // place is free. At its share a peer can only displace its own; when all places are taken the
    // choice starts with the peer holding the most. Busy slots are never given up.
    const R rs[] = {
        {"", 4, 1, HTTP_ROOM_FREE, "empty"},
        {"w1 w2", 4, 3, HTTP_ROOM_FREE, "room left"},
        {"w1", 4, 1, HTTP_ROOM_FREE, "under its share"},
        {"w1 b1", 4, 1, 0, "at its share: its own oldest waiting"},
        {"b1 w1", 4, 1, 1, "at its share: its own waiting, not the busy one"},
        {"a1 w1", 4, 1, 1, "at its share: waiting before answered"},
        {"a1 b1", 4, 1, 0, "at its share: then answered"},
        {"b1 b1", 4, 1, HTTP_NO_ROOM, "at its share, all busy: refused"},
        {"w2 b1 b1", 4, 1, HTTP_NO_ROOM, "at its share: never another peer's"},
        {"w1 w1 w2 w2", 4, 3, 0, "full: the oldest of the largest (a tie)"},
        {"w2 w1 w1 w2", 4, 3, 0, "full: the oldest of the largest (a tie), whichever peer"},
        {"w2 w1 w1 w3", 4, 4, 1, "full: the largest peer gives up, not the older one of a smaller"},
        {"b1 b1 w2 w3", 4, 4, 2, "full: the largest has only busy ones: the next"},
        {"b1 b1 b2 w2", 4, 2, 3, "full and at its share: its own waiting one"},
        {"b1 b1 b2 w3", 4, 2, HTTP_NO_ROOM, "full: not one of a peer holding less than the newcomer's"},
        {"b1 b1 b2 b2", 4, 3, HTTP_NO_ROOM, "full, all busy"},
        {"a2 w2 b1 b1", 4, 3, 1, "full: waiting before answered within the peer"},
        {"b1", 1, 2, HTTP_NO_ROOM, "one place, busy"},
        {"w1", 1, 2, 0, "one place, waiting"},
    };
    for (const R& r : rs) {
        std::vector<HttpSlot> slots;
        uint64_t opened = 0;
        // Each slot takes two characters, state and peer, and a blank separates it from the next:
        // the step is three with a blank and two at the end of the text.
        for (const char* p = r.slots; *p; p += (p[2] == ' ' ? 3 : 2)) {
            HttpSlotState state = p[0] == 'w' ? HTTP_SLOT_WAITING : p[0] == 'a' ? HTTP_SLOT_ANSWERED : HTTP_SLOT_BUSY;
            // The opened number rises with each slot, so the order in the text is the order of age
            // that http_make_room has to follow.
            slots.push_back(HttpSlot{static_cast<uint64_t>(p[1] - '0'), state, ++opened});
            if (p[2] == 0) break;
        }
        EXPECT_EQ(http_make_room(slots.data(), slots.size(), r.cap, static_cast<uint64_t>(r.peer)), r.room)
            << r.why << ": [" << r.slots << "] cap " << r.cap << ", a newcomer of " << r.peer;
    }
    // The newest waiting connection of a peer is the last of its own to go:
    // a scrape whose request is on its way outlasts the idle ones before it.
    std::vector<HttpSlot> full;
    // Sixteen waiting connections are exactly one peer's share of 32. Each newcomer of peer 1
    // therefore has to displace one of its own, although half the places are free.
    for (int i = 0; i < 16; i++) full.push_back(HttpSlot{1, HTTP_SLOT_WAITING, static_cast<uint64_t>(i + 1)});
    for (int i = 0; i < 16; i++) {
        int room = http_make_room(full.data(), full.size(), 32, 1);
        // The result is used as an index right below, so the test has to stop here if no slot was
        // named.
        ASSERT_GE(room, 0);
        // Round i must give up the connection opened as i + 1. The ones added on the way carry 100
        // and up and so are always younger than what is left of the first sixteen.
        EXPECT_EQ(full[static_cast<size_t>(room)].opened, static_cast<uint64_t>(i + 1));
        full.erase(full.begin() + room);
        full.push_back(HttpSlot{1, HTTP_SLOT_WAITING, static_cast<uint64_t>(100 + i)});
    }
}

// --- answers from a refreshed status

void set_status(int mode, int language) {
    DeviceStatus& s = device_status;
    // The status is shared by the whole program, so it is cleared first; otherwise a field changed
    // by an earlier test would leak into this one.
    s = DeviceStatus{};
    s.mode = mode;
    s.language = language;
    s.serial_number = 1001;
    s.device_type = 0;
    // The panel rounds this for display: 7.2 appears as "Disp.= 7%". The 125 seconds below appear
    // as 00:02:05 in dose mode.
    s.stat_error = 7.2;
    s.dose_time = 125;
    std::strcpy(s.firmware_version, "1.07");
    s.production_date[0] = 24;
    s.production_date[1] = 3;
    s.production_date[2] = 15;
    s.scan_threshold = 100;
    s.gamma_threshold = 1;
    s.dose_threshold = 1000;
    s.alpha_threshold = 10;
    s.beta_threshold = 10;
    // Each mode shows a reading of its own, and all are different, so a test that gets the wrong
    // field sees the wrong number.
    s.count_rate = 42;
    s.dose_rate = 0.25;
    s.dose = 12.5;
    s.alpha_flux = 2.5;
    s.beta_flux = 4.75;
}

// As a start does once its first block is in, then the first refresh.
LiveSnapshot refreshed(bool connected = true) {
    // The over-threshold state outlives a refresh, so it is reset here; a test that went over its
    // threshold would otherwise affect the next one.
    reading.was_over = 0;
    reading.over_threshold = 0;
    // The order follows a real start: shown values, then the connection, then the refresh that
    // fills watch_state.sample from device_status. Callers must have set device_status before
    // this.
    prime_shown_values();
    session_connected();
    refresh_take_status();
    LiveSnapshot s{};
    s.seen = true;
    s.connected = connected;
    // A fixed time in place of the clock, so that tests can compare the "since" text exactly.
    s.since = live_civil_seconds({2026, 12, 25, 3, 0, 0});
    // A copy: later changes to device_status reach a snapshot only through another refresh.
    s.sample = watch_state.sample;
    EXPECT_TRUE(s.sample.have_record);
    return s;
}

// The names of the top-level members of a JSON object, in order.
std::vector<std::string> keys_of(const std::string& json) {
    std::vector<std::string> keys;
    int depth = 0;
    bool in_string = false, expect_key = false;
    std::string current;
    for (size_t i = 0; i < json.size(); i++) {
        char c = json[i];
        if (in_string) {
            // An escaped character is taken together with its backslash, so an escaped quote does
            // not end the string.
            if (c == '\\') {
                if (expect_key) current += json[i + 1];
                i++;
            } else if (c == '"') {
                in_string = false;
                if (expect_key) keys.push_back(current);
                expect_key = false;
            } else if (expect_key) {
                current += c;
            }
            // Inside a string nothing else counts. Braces and commas in a text must not change the
            // depth.
            continue;
        }
        if (c == '"') {
            in_string = true;
            current.clear();
            // A string is a name only directly inside the outer object and right after "{" or ",".
            // After a colon it is a value, and inside an array the depth is 2. This relies on JSON
            // written without blanks between its parts.
            expect_key = depth == 1 && (json[i - 1] == '{' || json[i - 1] == ',');
        } else if (c == '{' || c == '[') {
            depth++;
        } else if (c == '}' || c == ']') {
            depth--;
        }
    }
    return keys;
}

std::string member(const std::string& json, const std::string& name) {
    // The first match anywhere in the text is taken, nested objects included. That is why the
    // panel's members are looked up in what panel_of cuts out.
    std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) return "<absent>";
    at += key.size();
    size_t end = at;
    if (json[at] == '"') {
        // A backslash and the character after it are stepped over together. The text is returned
        // as it stands in the JSON, with its escapes.
        end = at + 1;
        while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
        return json.substr(at + 1, end - at - 1);
    }
    while (end < json.size() && json[end] != ',' && json[end] != '}') end++;
    // A number, true, false or null runs up to the next comma or closing brace. Arrays and objects
    // would be cut off at their first one, so this is for plain values.
    return json.substr(at, end - at);
}

std::string panel_of(const std::string& json) {
    size_t at = json.find("\"panel\":{");
    if (at == std::string::npos) return "";
    // The offset 8 is the length of the quoted name and its colon, so the result starts at "{" and
    // includes the first "}". It holds as long as the panel has no nested object and no brace in
    // its texts.
    return json.substr(at + 8, json.find('}', at) - at - 7);
}

TEST(LiveApi, StatusIsTheJsonLineAndTheLiveFields) {
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    LiveSnapshot s = refreshed();
    std::string status = live_status_json(s);
    std::string line = watch_json_line(s.sample);
    // The expected names start from the watch line itself, so the status has to carry its members
    // in the same order, with the live ones after them. The count of 13 is fixed separately, so
    // that a change to the line is noticed here.
    std::vector<std::string> want = keys_of(line);
    ASSERT_EQ(want.size(), 13u) << line;
    for (const char* k : {"connected", "since", "panel", "no_device", "errors"}) want.push_back(k);
    EXPECT_EQ(keys_of(status), want) << status;
    // The line's own members, as they are.
    EXPECT_EQ(status.substr(0, line.size() - 2), line.substr(0, line.size() - 2));
    EXPECT_EQ(member(status, "connected"), "true");
    EXPECT_EQ(member(status, "since"), "2026-12-25T03:00:00");
    EXPECT_EQ(member(status, "no_device"), "No connected device");
    EXPECT_NE(status.find(",\"errors\":[]}"), std::string::npos) << status;
    // The status must stay on one line because an event carries it as a single data line; a line
    // feed would split it.
    EXPECT_EQ(status.find('\n'), std::string::npos);
    // Before any instrument: the same members, nothing in them.
    LiveSnapshot none{};
    // Nothing has been seen in this snapshot. The members must be the same all the same, with null
    // for the readings, so that a reader of the JSON needs no second layout.
    none.since = s.since;
    std::string empty = live_status_json(none);
    EXPECT_EQ(keys_of(empty), want) << empty;
    for (const char* k : {"time", "mode", "value", "serial_number", "panel"}) EXPECT_EQ(member(empty, k), "null") << k;
    EXPECT_EQ(member(empty, "connected"), "false");
    // Lost: the last reading stays, connected says it is not now.
    s.connected = false;
    std::string lost = live_status_json(s);
    EXPECT_EQ(member(lost, "connected"), "false");
    EXPECT_EQ(member(lost, "value"), "0.25");
}

TEST(LiveApi, ThePanelsTextsInTheInstrumentsLanguage) {
    struct P {
        int mode, language;
        const char *mode_name, *value, *unit, *squared, *upper, *threshold, *threshold_unit, *label, *time;
    };
    // The texts belong to the numbers in set_status: each mode has its own reading, threshold and
    // unit. The literals are split before "cm" because a hex escape takes every hex digit that
    // follows, and "c" is one.
    const P ps[] = {
        {MODE_GAMMA, LANGUAGE_ENGLISH, "Gamma", "0.25", "uSv/h", "false", "Disp.= 7%", "1.00", "uSv/h",
         "Threshold", "Time"},
        {MODE_GAMMA, LANGUAGE_RUSSIAN, "\xD0\x93\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0", "0.25",
         "\xD0\xBC\xD0\xBA\xD0\x97\xD0\xB2/\xD1\x87", "false", "\xD0\x94\xD0\xB8\xD1\x81\xD0\xBF. = 7%", "1.00",
         "\xD0\xBC\xD0\xBA\xD0\x97\xD0\xB2/\xD1\x87", "\xD0\x9F\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3",
         "\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F"},
        {MODE_DOSE, LANGUAGE_ENGLISH, "Dose", "12.5", "uSv", "false", "Time = 00:02:05", "1000.00", "uSv",
         "Threshold", "Time"},
        {MODE_SCAN, LANGUAGE_ENGLISH, "Scan", "42", "1/sec", "false", "Disp.= 7%", "100.00", "1/sec",
         "Threshold", "Time"},
        {MODE_BETA, LANGUAGE_ENGLISH, "Beta", "4.75", "1/min\xE2\x80\xA2" "cm", "true", "Disp.= 7%", "10.00",
         "1/min\xE2\x80\xA2" "cm", "Threshold", "Time"},
    };
    for (const P& p : ps) {
        SCOPED_TRACE(std::string(p.mode_name));
        set_status(p.mode, p.language);
        std::string panel = panel_of(live_status_json(refreshed()));
        EXPECT_EQ(member(panel, "language"), p.language == LANGUAGE_RUSSIAN ? "ru" : "en");
        EXPECT_EQ(member(panel, "mode_name"), p.mode_name);
        EXPECT_EQ(member(panel, "value_text"), p.value);
        EXPECT_EQ(member(panel, "unit_text"), p.unit);
        EXPECT_EQ(member(panel, "unit_squared"), p.squared);
        EXPECT_EQ(member(panel, "upper_right"), p.upper);
        EXPECT_EQ(member(panel, "threshold_text"), p.threshold);
        EXPECT_EQ(member(panel, "threshold_unit"), p.threshold_unit);
        EXPECT_EQ(member(panel, "threshold_label"), p.label);
        EXPECT_EQ(member(panel, "time_label"), p.time);
    }
    // A mode the panel does not know: no reading texts at all.
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    // A normal refresh comes first, so the panel has texts of a real reading that must not linger
    // once the mode is unknown. The snapshot is then put together by hand, because refreshed()
    // expects a record.
    refreshed();
    device_status.mode = -3;
    refresh_take_status();
    LiveSnapshot odd{};
    odd.seen = odd.connected = true;
    odd.sample = watch_state.sample;
    std::string panel = panel_of(live_status_json(odd));
    EXPECT_EQ(member(panel, "have_reading"), "false");
    EXPECT_EQ(member(panel, "value_text"), "");
    EXPECT_EQ(member(panel, "bar_percent"), "0");
}

TEST(LiveApi, MarkupFromTheInstrumentStaysText) {
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    // Quotes and a backslash are included because JSON has to escape them, while the angle
    // brackets pass unchanged. The copy has no length check, so a longer text here must still fit
    // the field.
    std::strcpy(device_status.firmware_version, "<script>\"x\"\\</script>");
    std::string status = live_status_json(refreshed());
    // JSON carries the characters; the page puts them in as text.
    EXPECT_NE(status.find("firmware <script>\\\"x\\\"\\\\</script>\""), std::string::npos) << status;
    // Thirteen members of the watch line and five live ones. A quote that slipped through
    // unescaped would upset this count.
    EXPECT_EQ(keys_of(status).size(), 18u);
}

TEST(LiveApi, TheBarIsThePanels) {
    PanelLayout layout;
    panel_layout(&layout, PanelRect{0, 0, 480, 120});
    struct B { double ratio, percent; const char* colour; };
    // The colours change just above their limits: 0.5 is still green and 0.75 still yellow.
    // Percentages have one decimal, so 0.1234 gives 12.3, and 0.995 already counts as full. Below
    // zero and not-a-number both give an empty green bar.
    const B bs[] = {{0, 0, "green"},        {0.3, 30, "green"},   {0.5, 50, "green"},  {0.501, 50.1, "yellow"},
                    {0.75, 75, "yellow"},   {0.76, 76, "red"},    {0.99, 99, "red"},   {0.995, 100, "red"},
                    {1, 100, "red"},        {-1, 0, "green"},     {NAN, 0, "green"},   {0.1234, 12.3, "green"}};
    for (const B& b : bs) {
        SCOPED_TRACE(b.ratio);
        LiveBar bar = live_bar(b.ratio);
        EXPECT_DOUBLE_EQ(bar.percent, b.percent);
        EXPECT_STREQ(bar.colour, b.colour);
        // The panel's own bar on a 480 px panel fills the same share, to a pixel.
        PanelBar drawn = panel_bar(layout, b.ratio);
        // The bar is drawn inside the frame, one pixel in from either end of the scale, so this
        // width is what 100 percent means in pixels.
        double inner = layout.scale_right - 1 - (layout.scale_left + 1);
        // The tolerance is one pixel as a percentage, for the drawn bar's whole pixels, and 0.05
        // for the rounding of the percentage to tenths.
        EXPECT_NEAR(100.0 * (drawn.rect.right - drawn.rect.left) / inner, bar.percent, 100.0 / inner + 0.05);
    }
    // From a refreshed reading: 0.25 of a 1 uSv/h threshold.
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    std::string panel = panel_of(live_status_json(refreshed()));
    EXPECT_EQ(member(panel, "bar_percent"), "25");
    EXPECT_EQ(member(panel, "bar_colour"), "green");
}

TEST(LiveApi, AnEventOnlyWhenWhatThePageShowsChanged) {
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    LiveSnapshot a = refreshed();
    std::string shown = live_shown_text(a);
    LiveSnapshot later = a;
    // Only the time differs, which must not count as a change; otherwise every tick would cause an
    // event.
    later.sample.values.time.second += 1;  // the same reading a tick later
    EXPECT_EQ(live_shown_text(later), shown);
    struct Change { const char* what; void (*apply)(); };
    const Change changes[] = {
        {"reading", [] { device_status.dose_rate = 0.5; }},
        {"error", [] { device_status.stat_error = 12; }},
        {"mode", [] { device_status.mode = MODE_SCAN; }},
        {"language", [] { device_status.language = LANGUAGE_RUSSIAN; }},
        {"threshold", [] { device_status.gamma_threshold = 2; }},
        {"title", [] { device_status.serial_number = 2002; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Every change starts from the same status as the first snapshot, so a different text can
        // come only from the one field the entry sets.
        set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
        c.apply();
        EXPECT_NE(live_shown_text(refreshed()), shown);
    }
    LiveSnapshot lost = a;
    lost.connected = false;
    EXPECT_NE(live_shown_text(lost), shown);
    std::string event = live_event_text(a);
    EXPECT_EQ(event.rfind("data: {", 0), 0u);
    EXPECT_EQ(event.substr(event.size() - 3), "}\n\n");
    // The first line feed is the last but one character: one data line, then the empty line that
    // ends an event.
    EXPECT_EQ(event.find('\n'), event.size() - 2);  // one data line
}

// The status and the chart carry the reading at the panel's precision:
// a flux of 0.07 is no 0, though the diary's row rounds it to whole ones.
TEST(LiveApi, NormalizedValuesKeepThePanelsDigits) {
    // The last entry shows why shown and normalized are separate: a gamma reading of 1500 is shown
    // as 1.50 in a larger unit, while its normalized value stays 1500.
    struct C { int mode; double reading; const char* shown; double normalized; } cs[] = {
        {MODE_ALPHA, 0.07, "0.07", 0.07}, {MODE_BETA, 0.54, "0.54", 0.54}, {MODE_ALPHA, 2.5, "2.50", 2.5},
        {MODE_BETA, 1234.567, "1234.57", 1234.57}, {MODE_GAMMA, 0.25, "0.25", 0.25}, {MODE_GAMMA, 1500, "1.50", 1500},
    };
    for (const C& c : cs) {
        SCOPED_TRACE(c.shown);
        set_status(c.mode, LANGUAGE_ENGLISH);
        // All three readings get the number, and the mode decides which one is used, so one table
        // serves alpha, beta and gamma.
        device_status.alpha_flux = device_status.beta_flux = device_status.dose_rate = c.reading;
        LiveSnapshot s = refreshed();
        // The shown text may be padded with blanks on the left; they are skipped before the
        // comparison.
        EXPECT_EQ(std::string(s.sample.value_text).substr(std::string(s.sample.value_text).find_first_not_of(' ')),
                  c.shown);
        ASSERT_TRUE(s.sample.have_normalized);
        EXPECT_DOUBLE_EQ(s.sample.normalized_value, c.normalized);
        HistoryPoint p = live_history_point(s, 1);
        ASSERT_TRUE(p.flags & HISTORY_HAVE_VALUE);
        EXPECT_DOUBLE_EQ(p.value, c.normalized);
        EXPECT_DOUBLE_EQ(std::stod(member(live_status_json(s), "normalized_value")), c.normalized);
    }
}

TEST(LiveApi, ErrorsTellWhatFailedSinceWhenAndHowOften) {
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    LiveSnapshot s = refreshed();
    std::string shown = live_shown_text(s);
    const int64_t at = live_civil_seconds({2026, 12, 25, 3, 5, 0});
    // These refer into the snapshot, so a failure noted below changes the next answer without
    // another refresh.
    WatchFailure& diary = s.metrics.failures[WATCH_OUT_DIARY];
    WatchFailure& out = s.metrics.failures[WATCH_OUT_STDOUT];
    // 33 notes one second apart: the first at 03:05:00 stays as "since", the last moves on to
    // 03:05:32, and the count is 33.
    for (int k = 0; k < 33; ++k) watch_failure_note(&diary, "No space left on device", at + k);
    // One note can stand for several failures: twelve at once give a count of 12 with equal first
    // and last times. Clearing it only ends "ongoing"; the entry stays in the list.
    watch_failure_note(&out, "not read", at + 7, 12);
    watch_failure_cleared(&out);
    std::string status = live_status_json(s);
    EXPECT_NE(status.find("\"errors\":["
                          "{\"what\":\"diary\",\"since\":\"2026-12-25T03:05:00\",\"last\":\"2026-12-25T03:05:32\","
                          "\"count\":33,\"reason\":\"No space left on device\",\"ongoing\":true},"
                          "{\"what\":\"stdout\",\"since\":\"2026-12-25T03:05:07\",\"last\":\"2026-12-25T03:05:07\","
                          "\"count\":12,\"reason\":\"not read\",\"ongoing\":false}]}"),
              std::string::npos)
        << status;
    // The page is told of a failure, and of every one after it.
    EXPECT_NE(live_shown_text(s), shown);
    // A new starting text taken while the failure goes on: the next note changes only the last
    // time and the count, and even that has to reach the page.
    std::string failing = live_shown_text(s);
    watch_failure_note(&diary, "No space left on device", at + 40);
    EXPECT_NE(live_shown_text(s), failing);
    // A failure that is over keeps its count and its times.
    watch_failure_cleared(&diary);
    EXPECT_EQ(diary.count, 34u);
    EXPECT_EQ(diary.first, at);
    EXPECT_NE(live_status_json(s).find("\"count\":34,\"reason\":\"No space left on device\",\"ongoing\":false"),
              std::string::npos);
    // Before any instrument answered, a failure is told all the same.
    LiveSnapshot none{};
    watch_failure_note(&none.metrics.failures[WATCH_OUT_STDERR], "Broken pipe", at);
    EXPECT_NE(live_status_json(none).find("\"errors\":[{\"what\":\"stderr\""), std::string::npos);
}

TEST(LiveApi, HistoryEntries) {
    set_status(MODE_GAMMA, LANGUAGE_ENGLISH);
    // The gamma threshold in set_status is 1, so a reading of 5 sets the over flag expected below.
    device_status.dose_rate = 5;  // over its 1
    LiveSnapshot s = refreshed();
    HistoryPoint p = live_history_point(s, 77);
    EXPECT_EQ(p.time, live_civil_seconds(s.sample.values.time));
    EXPECT_EQ(p.steady_s, 77u);
    EXPECT_EQ(p.flags, HISTORY_CONNECTED | HISTORY_OVER | HISTORY_HAVE_VALUE);
    EXPECT_EQ(p.mode, MODE_GAMMA);
    std::string entry;
    live_history_entry(&entry, p);
    char time[LIVE_ISO_SIZE];
    live_iso_text(p.time, time);
    EXPECT_EQ(entry, std::string("{\"time\":\"") + time +
                         "\",\"connected\":true,\"mode\":\"Gamma\",\"value\":5,\"unit\":\"\xC2\xB5Sv/h\","
                         "\"over_threshold\":true}");
    s.connected = false;
    // Without a connection the point is a gap: it carries no flags and takes its time from when
    // the state began, not from the last reading still held in the sample.
    HistoryPoint gap = live_history_point(s, 78);
    EXPECT_EQ(gap.flags, 0);
    EXPECT_EQ(gap.time, s.since);
    entry.clear();
    live_history_entry(&entry, gap);
    EXPECT_EQ(entry, "{\"time\":\"2026-12-25T03:00:00\",\"connected\":false}");
    // The number 5 is still in the point, but without HISTORY_HAVE_VALUE the entry has to say
    // null. The flag decides, not the value.
    p.flags = HISTORY_CONNECTED;  // no value the diary reader could read
    entry.clear();
    live_history_entry(&entry, p);
    EXPECT_NE(entry.find("\"value\":null"), std::string::npos) << entry;
}

}  // namespace
