// The local diary's shared state: the open file and its lock, and the
// recorder's switch and countdown (threads: see diary.h). Only the
// definitions; the files that act on them are diary_file.cpp (choosing,
// clearing, closing), diary_append.cpp (the rows) and recorder.cpp.
#include "diary/diary.h"
#include "platform/diary_io.h"

DiaryFile diary_file = {plat::NO_DIARY_FILE, "", 0, false};
std::mutex diary_lock;

std::atomic<bool> record_period_on{false};
std::atomic<uint32_t> period_countdown{0};
