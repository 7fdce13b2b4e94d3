// What the diary needs from its front end, defined by each (the window's in
// ui/, watch's in cli/; tests define their own). Called from the recorder thread too, but never while it
// holds diary_lock: the UI thread may be waiting for that lock, and a control
// access from another thread waits for the UI thread to answer.
#pragma once

unsigned diary_window_read_period();       // edit 40001 as an unsigned number, 0 if none
void diary_window_show_count(int count);   // edit 40006, "%d"
// A record could not be written (number: the one it would have had; error:
// an errno value). The file is as it was before the attempt.
void diary_write_failed(int number, int error);
