// The PC's local clock. Any thread.
#pragma once

namespace plat {

struct LocalTime { int year, month, day, hour, minute, second; };
void local_time(LocalTime* out);

}  // namespace plat
