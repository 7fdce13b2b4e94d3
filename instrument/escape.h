// One-line texts for the command log and the control socket: CR as \r, LF
// as \n, backslash as \\, other control and non-ASCII bytes as \xHH (and, in
// space-separated replies, the space as \x20); and the reverse for texts a
// bench sends. Pure; any thread.
#pragma once
#include <string>

std::string escape_text(const std::string& raw, bool escape_space);
// 0 and the bytes in `raw`, or 1 on a malformed escape.
int unescape_text(const std::string& text, std::string& raw);
