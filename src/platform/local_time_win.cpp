// The PC's local clock on Windows. Any thread.
#include "platform/local_time.h"
#include <windows.h>

namespace plat {

void local_time(LocalTime* out) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    *out = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace plat
