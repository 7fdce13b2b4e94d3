// Fuzz target for the status block parser: any input, cut or zero-padded to
// one 512-byte block on the heap, so a read outside the block is caught.
#include <cstdint>
#include <cstring>

#include "link/device_status.h"
#include "link/status_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* block = new uint8_t[STATUS_BLOCK_SIZE];
    size_t n = size < STATUS_BLOCK_SIZE ? size : STATUS_BLOCK_SIZE;
    std::memcpy(block, data, n);
    std::memset(block + n, 0, STATUS_BLOCK_SIZE - n);
    parse_status_block(block);
    delete[] block;
    // The firmware text must stay terminated inside its field.
    if (!std::memchr(device_status.firmware_version, 0, sizeof device_status.firmware_version))
        __builtin_trap();
    return 0;
}
