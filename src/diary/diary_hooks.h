// What the diary asks of and tells the front end it runs in, defined by
// each front end (the window, watch; tests link a recording or a no-op
// set). Called from the recorder thread too, but never while it holds
// diary_lock: the session's thread may be waiting for that lock, and the
// window answers its own controls only on that thread.
#pragma once

// The period of the periodic records in seconds, as the operator set it;
// 0 when none is set.
unsigned diary_record_period();
// The open diary's record count has changed to count (an append, or a
// choice or clear of the diary).
void diary_count_changed(int count);
// A record could not be written (number: the one it would have had; error:
// an errno value). The file is as it was before the attempt.
void diary_write_failed(int number, int error);
