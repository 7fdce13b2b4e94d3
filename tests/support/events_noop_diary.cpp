// The diary's hooks for a program without a front end: no period set, the
// count and a failed write told nowhere. Any thread.
#include "diary/diary_hooks.h"

unsigned diary_record_period() { return 0; }
void diary_count_changed(int) {}
void diary_write_failed(int, int) {}
