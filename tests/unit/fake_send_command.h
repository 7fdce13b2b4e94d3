// Test-only stand-ins for the drive link's send_command and the PC clock,
// linked into the command tests instead of the real link and platform.
// Single-threaded tests only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/command_block.h"
#include "platform/local_time.h"

struct FakeLink {
    std::vector<std::string> sent;     // every text handed to send_command, delivered or not
    int fail_from = -1;                // calls with this index and later return 1 (-1: never)
    uint8_t last_block[COMMAND_BLOCK_SIZE];  // the block built for the last delivered text
    plat::LocalTime now{};             // what plat::local_time reports
};
extern FakeLink fake_link;

void fake_link_reset();
