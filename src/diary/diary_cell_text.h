// What the text of a diary cell reads as: HTML references and Windows-1251
// bytes as UTF-8, numbers as printf's %f writes them, the day.month.year and
// hour:minute:second cells. The reader's row parser and its users share them.
// Pure; any thread.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Windows-1251 bytes to UTF-8, HTML references (&amp; &lt; &gt; &quot; &apos;
// &#N; &#xH;) resolved; a reference to no character becomes U+FFFD.
std::string diary_text_to_utf8(std::string_view cp1251);

inline bool diary_is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// s without its leading and trailing blanks.
std::string_view diary_trim_blanks(std::string_view s);
// A number as printf's %f writes it (blanks trimmed): [-]digits[.digits], or
// [-]nan / [-]inf. *value is what it reads as (inf when too big, 0 when
// too small for a double).
bool diary_read_number(std::string_view s, double* value);
// Whether s reads as such a number (its value not needed).
bool diary_is_number(std::string_view s);
// "a<sep>b<sep>c" with a and b of two to nine digits and c of last_digits to
// nine.
bool diary_read_triple(std::string_view s, char sep, size_t last_digits, int* a, int* b, int* c);
