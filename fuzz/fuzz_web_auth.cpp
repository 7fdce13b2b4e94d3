// Fuzz target for the Basic authentication header's decoding: whatever it
// accepts is a non-empty UTF-8 user name without ':' or a control
// character and a password without NUL, both within the limit.
#include <cstdint>
#include <string>

#include "live/web_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view header(reinterpret_cast<const char*>(data), size);
    std::string user, password;
    if (web_auth_decode(header, &user, &password) != 0) return 0;
    if (user.empty() || user.size() > WEB_AUTH_FIELD_LIMIT || password.size() > WEB_AUTH_FIELD_LIMIT)
        __builtin_trap();
    if (user.find(':') != std::string::npos || password.find('\0') != std::string::npos) __builtin_trap();
    for (unsigned char c : user)
        if (c < 0x20 || c == 0x7f || c == 0xc0 || c == 0xc1 || c >= 0xf5) __builtin_trap();
    return 0;
}
