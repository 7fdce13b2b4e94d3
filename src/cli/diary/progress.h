// A progress bar on stderr for long reads of a diary, drawn only when stderr
// is a terminal and stdout is not that same terminal (nothing at all when
// stderr is a file or a pipe, or when what is printed goes to the same
// screen). One bar at a time; main thread only.
#pragma once
#include <cstdint>

#include "platform/progress_terminal.h"

// Starts a bar for total units of work (bytes of a file); total 0 draws
// nothing. Safe to call without a terminal: every call is then a no-op.
void progress_begin(uint64_t total);
// Moves the bar to done of total; redraws only when the shown state changes,
// so it may be called for every row.
void progress_update(uint64_t done);
// Removes the bar, leaving the line empty for whatever is printed next.
void progress_end();

// For a reader's progress hook (done of total bytes): begins the bar on the
// first call after progress_end, then moves it. ctx is unused.
void progress_callback(void* ctx, uint64_t done, uint64_t total);
