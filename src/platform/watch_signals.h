// How watch learns that it is to end: Ctrl-C, SIGTERM and SIGHUP on POSIX;
// Ctrl-C, Ctrl-Break and the console's close (logoff, shutdown) on Windows.
// Main thread only (the Windows handler runs on a thread of the system's and
// only sets the request; so does watch_signals_end, from any thread).
#pragma once

// Before any thread is made: threads made later inherit what is set here.
// Windows: stdout takes UTF-8 too.
void watch_signals_install();
// Waits up to ms milliseconds, less when an end is asked; 1 when an end has
// been asked (now or before), 0 otherwise.
int watch_signals_wait(int ms);
// Asks the loop to end, from any thread (a Windows service's stop).
void watch_signals_end();
// The end is done (commands sent, diary closed): a console-close handler
// that holds the process until then may return.
void watch_signals_done();
