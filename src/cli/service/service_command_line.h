// A Windows command line from an argument list, quoted so that the program
// started with it (the C runtime's or CommandLineToArgvW's split) gets the
// very same arguments back. Pure; any thread.
#pragma once
#include <string>
#include <vector>

// One argument, quoted only when it has to be: a space, a tab, a quote or
// nothing at all; backslashes doubled only before a quote or the closing one.
std::string service_quote_arg(const std::string& arg);
// argv[0] (the program's path, always quoted: the split reads it up to the
// next quote, without backslash rules) and the arguments after it, one
// space apart. 0 done; 1 when the path holds a quote, which no split gives back.
int service_command_line(const std::vector<std::string>& argv, std::string* line);
