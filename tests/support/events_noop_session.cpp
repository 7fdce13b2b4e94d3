// The session's events for a program without a front end: nothing is shown,
// nothing to end. Any thread that runs the session.
#include "session/session_events.h"

void session_connected() {}
void session_refreshed(const RefreshOutcome&) {}
void session_ending() {}
void session_lost() {}
void session_ended() {}
