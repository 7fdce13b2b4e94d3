// Layout of the command block. Pure; any thread.
#include "link/command_block.h"

#include <cstring>

int build_command_block(const char* text, uint8_t* block) {
    std::memset(block, 0, COMMAND_BLOCK_SIZE);
    size_t n = std::strlen(text);
    if (n > COMMAND_TEXT_MAX) return 1;
    std::memcpy(block, "COMMANDLINE:", 12);
    std::memcpy(block + 12, text, n);
    block[12 + n] = '\r';
    return 0;
}
