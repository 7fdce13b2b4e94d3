// Writing bytes to watch's standard output or standard error straight to
// the system, without the C library's streams (and so without their locks,
// which a write that blocks would hold). Any thread; one writer per stream.
#pragma once
#include <cstddef>

enum PrintStream { PRINT_STDOUT = 0, PRINT_STDERR = 1 };

// Writes all size bytes ("\n" ends a line; Windows writes "\r\n", as a
// text-mode stream would), waiting as long as the reader makes it wait.
// 0 written; otherwise an errno value (EPIPE: the reader has gone).
int print_io_write(PrintStream stream, const char* data, size_t size);
