// Where a request goes and what it is answered: the page's files, the
// metrics page, the status, the history's head and the event stream's
// opening. Pure but for the snapshot it is handed; the server's thread.
#include "live/live_routes.h"

#include <climits>

#include "live/http_rules.h"
#include "live/live_assets.h"
#include "live/live_time.h"
#include "live/metrics.h"
#include "live/web_access.h"

namespace {

// Null means the route is not a built-in file, and live_route_answer goes on to its own switch.
const LiveAsset* asset_of(HttpRoute route) {
    switch (route) {
    case HTTP_ROUTE_PAGE: return &live_page_html;
    case HTTP_ROUTE_SCRIPT: return &live_page_script;
    case HTTP_ROUTE_STYLE: return &live_page_style;
    case HTTP_ROUTE_ICON: return &live_page_icon;
    default: return nullptr;
    }
}

LiveAnswer whole(std::string text) { return LiveAnswer{LIVE_ANSWER_WHOLE, std::move(text), 0}; }

}  // namespace

// A HEAD request gets the head a GET would get, without the body. take_snapshot is called for the
// metrics and status routes only, so other requests do not wait for its lock.
LiveAnswer live_route_answer(std::string_view target, bool head, bool streams_full,
                             LiveSnapshot (*take_snapshot)()) {
    std::string_view query;
    HttpRoute route = http_route(target, &query);
    if (const LiveAsset* asset = asset_of(route)) {
        std::string text = http_head(200, asset->type, static_cast<long long>(asset->size), false, false);
        // Appended by size, not as a C string, since an asset may hold zero bytes.
        if (!head) text.append(reinterpret_cast<const char*>(asset->data), asset->size);
        return whole(std::move(text));
    }
    switch (route) {
    case HTTP_ROUTE_METRICS:
    case HTTP_ROUTE_STATUS: {
        LiveSnapshot s = take_snapshot();
        bool metrics = route == HTTP_ROUTE_METRICS;
        // Built for HEAD too, because the head states the body's length. The access metrics must
        // be added before that length is taken.
        std::string body = metrics ? metrics_page(s.metrics) : live_status_json(s) + "\n";
        if (metrics) web_access_metrics(&body);
        std::string text = http_head(200, metrics ? "text/plain; version=0.0.4" : "application/json",
                                     static_cast<long long>(body.size()), true, false);
        if (!head) text += body;
        return whole(std::move(text));
    }
    case HTTP_ROUTE_HISTORY: {
        std::string value;
        int64_t since = INT64_MIN;
        // With 0 the value is parsed: 2026-12-25T03:10:00 sets since, while "yesterday" gives the
        // 400, as does a result of 2. Otherwise since stays INT64_MIN and the whole history is
        // sent.
        int found = http_query_value(query, "since", &value);
        if (found == 2 || (found == 0 && live_parse_iso(value, &since) != 0))
            return whole(http_plain(400, "since: not a local time like 2026-12-25T03:10:00", head));
        // The length is not known before the entries are streamed, so -1 is passed and the chunked
        // header marks the end of the body instead.
        std::string text = http_head(200, "application/json", -1, true, false, "Transfer-Encoding: chunked\r\n");
        if (head) return whole(std::move(text));
        return LiveAnswer{LIVE_ANSWER_HISTORY, std::move(text), since};
    }
    case HTTP_ROUTE_EVENTS:
        // Tested before streams_full: a HEAD opens no stream, so it is answered 200 even when no
        // more may open.
        if (head) return whole(http_head(200, "text/event-stream; charset=utf-8", -1, true, false));
        if (streams_full) return whole(http_plain(503, "too many event streams; try again", false));
        // The text is empty: for this kind the caller writes the head itself when it opens the
        // stream.
        return LiveAnswer{LIVE_ANSWER_STREAM, std::string(), 0};
    default:
        return whole(http_plain(404, "not found", head));
    }
}
