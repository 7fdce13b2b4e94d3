// Test-only send_command and plat::local_time: record what would go to the
// instrument, fail on request, report a chosen local time.
#include "tests/unit/fake_send_command.h"

#include <cstring>

#include "link/drive_link.h"

FakeLink fake_link;

void fake_link_reset() {
    fake_link.sent.clear();
    fake_link.fail_from = -1;
    std::memset(fake_link.last_block, 0xEE, sizeof fake_link.last_block);
    fake_link.now = {};
}

int send_command(const char* text) {
    int index = int(fake_link.sent.size());
    fake_link.sent.push_back(text);
    if (fake_link.fail_from >= 0 && index >= fake_link.fail_from) return 1;
    return build_command_block(text, fake_link.last_block);
}

namespace plat {
void local_time(LocalTime* out) { *out = fake_link.now; }
}  // namespace plat
