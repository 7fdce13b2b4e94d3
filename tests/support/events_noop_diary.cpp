// The diary's hooks for a program without a front end: no period set, the
// count shown nowhere. Any thread.
#include "diary/diary_hooks.h"

unsigned diary_record_period() { return 0; }
void diary_count_changed(int) {}
