// What the run of a connection tells the front end it runs in, each named
// for what happened. Every front end defines all of them (the window in
// src/ui, watch in src/cli/watch), chosen at link time; tests link a
// recording or a no-op set. The session never includes a front end's header.
// Called on the session's thread.
#pragma once

struct RefreshOutcome;

// The first complete block is in and the session's change caches are
// primed (start_connection's last step): the front end primes its own, so
// that the first refresh shows everything.
void session_connected();
// A refresh has taken one block: corrections written back, device_title
// current, the reading evaluated, and outcome.sample made from them. The
// front end shows what changed and writes its outputs from the sample; the
// crossing's diary row is made after this returns.
void session_refreshed(const RefreshOutcome& outcome);
// The connection is ending (the first step of end_connection): no further
// ticks, nothing more sent on the operator's behalf, and whatever draws the
// reading let go. The poller is stopped after this returns.
void session_ending();
// The instrument was lost, or never answered at the start: the end sends no
// exit commands. Comes between session_ending and session_ended.
void session_lost();
// The connection has ended: the poller stopped and, after a normal end, the
// exit commands sent.
void session_ended();
