// The local clock for native builds (tests, tools). Any thread.
#include "platform/local_time.h"
#include <ctime>

namespace plat {

void local_time(LocalTime* out) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace plat
