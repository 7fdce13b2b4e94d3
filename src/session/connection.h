// The run of one connection, the same in every front end: the start
// (discovery, handshake, the poller, the first block, the priming), the tick
// that hands each block to the refresh and asks for the next, and the end.
// What a front end hears of it are the events of session_events.h.
//
// Threads: all of it runs on the session's thread (the window's UI thread;
// watch's main thread). It meets the poller only through session_flags
// (link/poller.h) and the poller's running flag.
#pragma once

#include "link/poller.h"

int start_connection();             // 0: found and first complete block parsed; 1: no instrument
// The front end calls it every REFRESH_TICK_MS (link/poller.h) while
// connected: the window's timer 1, watch's loop.
void on_refresh_tick();
void end_connection(int link_failure);  // 1: lost or never found; 0: normal end
// 1 when no poll has completed for NOT_ANSWERING_TICKS ticks and the one
// asked for last has been running for a whole tick. While connected.
int poll_not_answering();
// 1 from the start of a poller thread until its body has returned. The end
// of connection waits for it with a bound; a poller let go after that bound
// (stuck in an exchange) stays 1 until it finally returns.
int poller_running();

// How long the start waits for a first block with its end letter before
// giving up (it keeps asking for polls meanwhile).
constexpr int FIRST_BLOCK_TIMEOUT_MS = 5000;
