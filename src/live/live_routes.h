// The live service's routes: what a GET or HEAD of a target answers (the
// page's files, /metrics, /api/status, /api/history, /events), given that
// the transport has read the request and judged its method and Host. The
// transport writes the answer, streams the history in chunks and keeps the
// event streams. Pure but for take_snapshot; the server's thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "live/live_api.h"

enum LiveAnswerKind {
    LIVE_ANSWER_WHOLE,    // text is the whole answer; the connection closes after it
    LIVE_ANSWER_HISTORY,  // text is the head; the entries since history_since follow in chunks
    LIVE_ANSWER_STREAM,   // an event stream opens
};

struct LiveAnswer {
    LiveAnswerKind kind;
    std::string text;
    int64_t history_since;  // civil seconds; INT64_MIN for all
};

// streams_full: no event stream may open now. take_snapshot: the front
// end's latest snapshot, copied under the server's lock.
LiveAnswer live_route_answer(std::string_view target, bool head, bool streams_full,
                             LiveSnapshot (*take_snapshot)());
