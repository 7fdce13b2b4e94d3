// Windows-1251 bytes to UTF-8 at run time, for the companion program's
// outputs (CSV, JSON, metrics labels) of the instrument's and the diary's
// texts, and the check of a UTF-8 text from outside. Pure; any thread.
#pragma once
#include <string>
#include <string_view>

// The code point of one Windows-1251 byte; U+FFFD for 0x98, which has none.
char32_t cp1251_code_point(unsigned char byte);
// Appends c as UTF-8 (c below 0x110000).
void utf8_append(std::string* out, char32_t c);
// Appends the Windows-1251 text as UTF-8.
void cp1251_append_utf8(std::string* out, std::string_view cp1251);
// Whether s is well-formed UTF-8: no stray or missing continuation bytes,
// overlong forms, surrogates or values past U+10FFFF.
bool utf8_valid(std::string_view s);
