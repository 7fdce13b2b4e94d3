// The HTTP server's rules as pure functions: the limits, who makes room for
// whom, which Host names the server, where a request goes, what a query
// says, the head of every answer. Pure; the server's thread (and tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The request line and every header line together, their line ends and
// the blank line that closes them included.
constexpr size_t HTTP_HEADER_LIMIT = 8192;
// From a connection's accept (or the start of a request) to its last header byte.
constexpr int HTTP_REQUEST_MS = 5000;
// One write to a client that reads too slowly.
constexpr int HTTP_WRITE_MS = 10000;
// An event stream whose writes have not gone out for this long is dropped.
constexpr int HTTP_STREAM_STUCK_MS = 30000;
// A comment line on every event stream, to keep proxies from closing it.
constexpr int HTTP_STREAM_COMMENT_MS = 15000;
// The kernel's send buffer of an event stream: what a client that reads
// nothing can make the system hold for it.
constexpr int HTTP_STREAM_SEND_BUFFER = 32 * 1024;
constexpr int HTTP_MAX_CONNECTIONS = 32;  // event streams included
constexpr int HTTP_MAX_STREAMS = 8;
// Descriptors left for the status exchange, the diary and the CSV whatever
// the clients do.
constexpr long HTTP_DESCRIPTOR_RESERVE = 32;

enum HttpRoute {
    HTTP_ROUTE_NOT_FOUND,
    HTTP_ROUTE_PAGE,      // /
    HTTP_ROUTE_SCRIPT,    // /app.js
    HTTP_ROUTE_STYLE,     // /style.css
    HTTP_ROUTE_METRICS,   // /metrics
    HTTP_ROUTE_STATUS,    // /api/status
    HTTP_ROUTE_HISTORY,   // /api/history
    HTTP_ROUTE_EVENTS,    // /events
    HTTP_ROUTE_ICON,      // /favicon.ico
};

// The route of a request target ("/api/history?since=..."): the path must
// be one of the routes exactly; the query (after "?", without it) comes
// back in *query.
HttpRoute http_route(std::string_view target, std::string_view* query);
// GET and HEAD are served; everything else is answered 405.
bool http_method_allowed(std::string_view method);
// The value of name in an application/x-www-form-urlencoded query, %XX and
// "+" decoded. 0 found; 1 absent; 2 malformed (a bad %XX).
int http_query_value(std::string_view query, std::string_view name, std::string* value);
// The length of the header block at the start of data (through its blank
// line), 0 while it is not complete. The first `from` bytes were looked
// at before and held no end.
size_t http_header_length(const char* data, size_t size, size_t from = 0);

// Whether a request's Host field names this server, so that a page of
// another site whose name was made to point at this address (DNS
// rebinding) is not answered: local is the address the connection came in
// on (numeric, without brackets), allowed the lower-case names and
// addresses of --allow-host. Ours: local itself as a literal (an IPv6
// address in brackets), "localhost" when local is a loopback address, an
// allowed name (any case) or address; each with or without a port.
enum HttpHostVerdict {
    HTTP_HOST_OURS,
    HTTP_HOST_OTHER,      // well formed, another name or address
    HTTP_HOST_MALFORMED,  // not a host with an optional port
};
HttpHostVerdict http_host_check(std::string_view field, std::string_view local,
                                const std::vector<std::string>& allowed);

// The head of an answer: status line, the headers every answer carries
// (nosniff, the page's Content-Security-Policy, Connection), the content
// type, the length (-1: none, the body runs to the close or is chunked by
// the caller's extra headers), Cache-Control: no-store when asked, then
// extra (each line ending in CRLF) and the blank line.
std::string http_head(int status, const char* content_type, long long content_length, bool no_store,
                      bool keep_open, std::string_view extra = {});
// Header lines ("Name: value\r\n" each) every head carries after its
// own, from the web configuration; none unless set. The server's thread
// (or the main one while it does not run); lines must outlive their use.
void http_set_site_headers(const std::string* lines);
// A short plain-text answer with that status and the reason as its body
// (HEAD: the head only). Connection: close.
std::string http_plain(int status, std::string_view reason, bool head_only);
const char* http_status_text(int status);
// "size in hex CRLF data CRLF" of HTTP/1.1 chunked transfer coding; the
// last chunk is "0\r\n\r\n".
std::string http_chunk(std::string_view data);

// How many clients may be connected at once with limit descriptors in all
// and open of them in use: HTTP_MAX_CONNECTIONS, fewer when that would eat
// into the reserve (one more is needed for a moment to refuse a client).
int http_connection_cap(long limit, long open);

// --- who holds the connections

// What a peer is for the limits: an IPv4 address; for IPv6 its /64, which
// one host usually holds whole (a link-local address: itself). bytes: 4 or
// 16 of them.
uint64_t http_peer_of(const uint8_t* bytes, size_t size);
// Connections one peer may hold at once, of cap: half, so one address never
// takes them all.
int http_peer_share(int cap);

enum HttpSlotState {
    HTTP_SLOT_WAITING,   // its request is not in yet
    HTTP_SLOT_ANSWERED,  // its answer is out; what the client still sends is dropped
    HTTP_SLOT_BUSY,      // being answered, or an event stream
};
struct HttpSlot {
    uint64_t peer;
    HttpSlotState state;
    uint64_t opened;  // accept order
};
constexpr int HTTP_ROOM_FREE = -1;  // taken as it is
constexpr int HTTP_NO_ROOM = -2;    // refused
// Where a newcomer of peer goes among the count connections held, cap at
// most: HTTP_ROOM_FREE, HTTP_NO_ROOM, or the index of the connection to
// close for it. A peer at its share makes room only among its own; else,
// when all are taken, of the newcomer's own peer and those holding more
// than it, the one holding most gives up its oldest waiting connection
// (then its oldest answered one). Connections being answered are never
// closed for another, and the newest waiting ones (a scrape whose request
// is on its way) go last.
int http_make_room(const HttpSlot* slots, size_t count, int cap, uint64_t peer);
