// The session's events, recorded (events_recording.h). The session's thread.
#include "events_recording.h"

#include "session/session_events.h"

// Each hook appends its name to one list, so a test can compare the order of calls.
RecordedEvents recorded_events;

void recorded_events_reset() { recorded_events = RecordedEvents{}; }

void session_connected() { recorded_events.calls.push_back("connected"); }

void session_refreshed(const RefreshOutcome&) {
    recorded_events.calls.push_back("refreshed");
    // A copy, so later changes to device_status leave it alone; entry n belongs to the nth refresh
    // in calls.
    recorded_events.refreshed.push_back(device_status);
}

void session_ending() { recorded_events.calls.push_back("ending"); }
void session_lost() { recorded_events.calls.push_back("lost"); }
void session_ended() { recorded_events.calls.push_back("ended"); }
