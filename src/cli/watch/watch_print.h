// What watch prints: the readings' lines on stdout and what it says of
// itself on stderr, never waited for. Each stream has a writer thread of
// its own and a short queue: a reader that stops taking lines (a terminal
// stopped with Ctrl-S, a pipe nobody reads) holds up only that writer. A
// line that finds the queue full is dropped, a line the stream refuses (its
// reader gone) is lost; both are counted in the stream's failure record
// (/api/status) and told on stderr once the stream has caught up again, or
// at the end.
// watch_print_line and watch_print_failure: any thread (the recorder's
// too). watch_print_start and watch_print_stop: the main thread.
#pragma once
#include <string>

#include "platform/print_io.h"
#include "live/watch_failure.h"

// Lines a stream holds for a reader that does not take them.
constexpr size_t WATCH_PRINT_QUEUE_LINES = 32;

// After watch_signals_install: the writers are threads.
void watch_print_start();
// Queues line (ending in "\n") for the stream and returns at once. Before
// start and after stop it is written there and then.
void watch_print_line(PrintStream stream, const std::string& line);
// Lets each writer finish its queue while its reader takes lines (no line
// written for stall_ms, or total_ms in all, and the rest counts as dropped),
// then tells on stderr what was not printed and has not been told.
void watch_print_stop(int stall_ms, int total_ms);
// A copy of the stream's failure record (all zero before the first failure).
WatchFailure watch_print_failure(PrintStream stream);
