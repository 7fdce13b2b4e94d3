// The control protocol of the virtual instrument's bench socket: one command
// line in, one reply line out. See control.cpp for the protocol.
// Caller holds instrument_lock.
#pragma once
#include <string>

// Executes one line (without its line end). Sets `quit` for "quit".
std::string control_execute(const std::string& line, double now, bool& quit);

// The protocol's summary, for --help.
extern const char CONTROL_HELP[];
