// The HTTP server's rules: routes, queries, limits, places, hosts and
// answer heads. Pure; any thread.
#include "live/http_rules.h"

#include <cstdio>
#include <cstring>

#include "live/metrics.h"

namespace {

struct RouteName {
    const char* path;
    HttpRoute route;
};
// Paths are compared whole and case-sensitively, so "/metrics/" finds no route.
constexpr RouteName ROUTES[] = {
    {"/", HTTP_ROUTE_PAGE},          {"/app.js", HTTP_ROUTE_SCRIPT},     {"/style.css", HTTP_ROUTE_STYLE},
    {"/metrics", HTTP_ROUTE_METRICS}, {"/api/status", HTTP_ROUTE_STATUS}, {"/api/history", HTTP_ROUTE_HISTORY},
    {"/events", HTTP_ROUTE_EVENTS},
    {"/favicon.ico", HTTP_ROUTE_ICON},
};

// Nothing from outside the page's own origin: no inline script or style,
// no frames, no form posts elsewhere.
constexpr const char* SECURITY_HEADERS =
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
    "Referrer-Policy: no-referrer\r\n";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 0 ok, 1 a bad %XX.
int decode(std::string_view in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '+') {
            out->push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%41" gives "A", while "%4" at the end is
            // refused.
            if (i + 2 >= in.size()) return 1;
            int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
            if (hi < 0 || lo < 0) return 1;
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out->push_back(c);
        }
    }
    return 0;
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// For IPv4 the whole 127 block counts, for IPv6 only ::1. Size 0 gives false, which
// http_host_check relies on when the local address does not parse.
bool is_loopback(const uint8_t* bytes, size_t size) {
    if (size == 4) return bytes[0] == 127;
    static const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return size == 16 && std::memcmp(bytes, one, 16) == 0;
}

// A name as a URI may hold it: unreserved characters, %XX, sub-delimiters.
bool reg_name(std::string_view host) {
    for (char c : host) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // strchr also finds the terminating zero of its list, so a zero byte in the host has to be
        // turned away before the call.
        if (!alnum && (c == '\0' || !std::strchr("-._~%!$&'()*+,;=", c))) return false;
    }
    return true;
}

// The host of a Host field, without its port (digits only, maybe none) and
// an IPv6 literal without its brackets (*bracketed). 0 ok, 1 malformed.
int split_host(std::string_view field, std::string_view* host, bool* bracketed) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    std::string_view port;
    *bracketed = !field.empty() && field.front() == '[';
    // "[::1]:8080" gives host "::1" and port "8080"; after the bracket only a colon or the end may
    // follow.
    if (*bracketed) {
        size_t close = field.find(']');
        if (close == std::string_view::npos) return 1;
        *host = field.substr(1, close - 1);
        std::string_view rest = field.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return 1;
        if (!rest.empty()) port = rest.substr(1);
    } else {
        // The first colon splits, so an unbracketed "::1" leaves an empty host and "a:1:2" a port
        // that is not all digits; both are malformed below.
        size_t colon = field.find(':');
        *host = field.substr(0, colon);
        if (colon != std::string_view::npos) port = field.substr(colon + 1);
    }
    if (host->empty() || port.size() > 5) return 1;
    for (char c : port)
        if (c < '0' || c > '9') return 1;
    return 0;
}

}  // namespace

// Addresses are compared as parsed bytes and names as letters without case. A host that parses as
// an address is never tried as a name, and the port plays no part in the verdict.
HttpHostVerdict http_host_check(std::string_view field, std::string_view local,
                                const std::vector<std::string>& allowed) {
    std::string_view host;
    bool bracketed;
    if (split_host(field, &host, &bracketed) != 0) return HTTP_HOST_MALFORMED;
    uint8_t here[16], asked[16], other[16];
    size_t here_size, asked_size, other_size;
    if (metrics_parse_address(local, here, &here_size) != 0) here_size = 0;
    // Unbracketed, the host holds no colon: an IPv4 address or a name.
    if (bracketed) {
        if (metrics_parse_address(host, asked, &asked_size) != 0 || asked_size != 16) return HTTP_HOST_MALFORMED;
    } else if (metrics_parse_address(host, asked, &asked_size) != 0) {
        if (!reg_name(host)) return HTTP_HOST_MALFORMED;
        // The name localhost counts as ours only while the local address is itself loopback;
        // otherwise it has to be in allowed like any other name.
        if (same_letters(host, "localhost") && is_loopback(here, here_size)) return HTTP_HOST_OURS;
        for (const std::string& a : allowed)
            if (same_letters(host, a)) return HTTP_HOST_OURS;
        return HTTP_HOST_OTHER;
    }
    if (asked_size == here_size && std::memcmp(asked, here, here_size) == 0) return HTTP_HOST_OURS;
    // Entries are parsed before comparing, so two spellings of one IPv6 address match; entries
    // that are names do not parse and are passed over.
    for (const std::string& a : allowed)
        if (metrics_parse_address(a, other, &other_size) == 0 && other_size == asked_size &&
            std::memcmp(other, asked, asked_size) == 0)
            return HTTP_HOST_OURS;
    return HTTP_HOST_OTHER;
}

// "/api/history?since=5" gives path "/api/history" and query "since=5". The query is a view into
// target, so it lasts only as long as target's bytes.
HttpRoute http_route(std::string_view target, std::string_view* query) {
    size_t mark = target.find('?');
    std::string_view path = target.substr(0, mark);
    *query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    for (const RouteName& r : ROUTES)
        if (path == r.path) return r.route;
    return HTTP_ROUTE_NOT_FOUND;
}

bool http_method_allowed(std::string_view method) { return method == "GET" || method == "HEAD"; }

// Returns 0 when found, 1 when absent, 2 on a bad escape. The first pair with the name wins, and
// "name" without "=" gives an empty value. A bad escape is noticed only in the keys up to the
// match and in the matching value; later pairs are not looked at.
int http_query_value(std::string_view query, std::string_view name, std::string* value) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        size_t eq = pair.find('=');
        std::string key;
        if (decode(pair.substr(0, eq), &key) != 0) return 2;
        if (key != name) continue;
        if (decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value) != 0) return 2;
        return 0;
    }
    return 1;
}

size_t http_header_length(const char* data, size_t size, size_t from) {
    // The scan looks for the last byte of the blank line and reads three bytes back, so it starts
    // at 3 at the earliest. A caller may pass the size already scanned as from: an ending split
    // between two reads is still found.
    for (size_t i = from < 3 ? 3 : from; i < size; i++)
        if (data[i] == '\n' && data[i - 1] == '\r' && data[i - 2] == '\n' && data[i - 3] == '\r') return i + 1;
    return 0;
}

const char* http_status_text(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 401: return "Unauthorized";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// Only the pointer is kept, so the string must outlive every http_head call that uses it; null
// adds no lines.
static const std::string* site_headers;

void http_set_site_headers(const std::string* lines) { site_headers = lines; }

// A negative content_length leaves the length header out. The extra and site lines go in as they
// are, so each must bring its own line end, or it would run into the next header or the closing
// blank line.
std::string http_head(int status, const char* content_type, long long content_length, bool no_store,
                      bool keep_open, std::string_view extra) {
    char line[64];
    std::snprintf(line, sizeof line, "HTTP/1.1 %d %s\r\n", status, http_status_text(status));
    std::string out = line;
    out += "Content-Type: ";
    out += content_type;
    out += "\r\n";
    if (content_length >= 0) {
        std::snprintf(line, sizeof line, "Content-Length: %lld\r\n", content_length);
        out += line;
    }
    out += SECURITY_HEADERS;
    out += no_store ? "Cache-Control: no-store\r\n" : "Cache-Control: no-cache\r\n";
    out += keep_open ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += extra;
    if (site_headers) out += *site_headers;
    out += "\r\n";
    return out;
}

// With head_only the body is dropped but Content-Length still gives its size, as an answer to HEAD
// should.
std::string http_plain(int status, std::string_view reason, bool head_only) {
    std::string body(reason);
    body += '\n';
    std::string extra = status == 405 ? "Allow: GET, HEAD\r\n" : status == 503 ? "Retry-After: 1\r\n" : "";
    std::string out = http_head(status, "text/plain; charset=utf-8", static_cast<long long>(body.size()), true,
                                false, extra);
    if (!head_only) out += body;
    return out;
}

// The size is in hexadecimal: 26 bytes are preceded by "1a". Empty data gives "0" and a blank
// line, which ends a chunked body, so it must not be sent in mid-stream.
std::string http_chunk(std::string_view data) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string out = size;
    out.append(data);
    out += "\r\n";
    return out;
}

int http_connection_cap(long limit, long open) {
    long room = limit - open - HTTP_DESCRIPTOR_RESERVE - 1;
    // Capping before the cast keeps a large descriptor limit from overflowing int.
    if (room > HTTP_MAX_CONNECTIONS) return HTTP_MAX_CONNECTIONS;
    return room < 0 ? 0 : static_cast<int>(room);
}

uint64_t http_peer_of(const uint8_t* bytes, size_t size) {
    uint64_t high = 0, low = 0;
    for (size_t i = 0; i < size && i < 8; i++) high = high << 8 | bytes[i];
    if (size != 16) return high;
    for (size_t i = 8; i < 16; i++) low = low << 8 | bytes[i];
    // fe80::/10: every host of the link shares the prefix; folded whole.
    bool link_local = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    // The multiplier is odd, so under the same upper half two different lower halves never give
    // the same number.
    return link_local ? high ^ (low * 0x9e3779b97f4a7c15ULL) : high;
}

// A cap of 5 gives a share of 2. The floor of 1 matters because a share of 0 would put a peer with
// no connection over it.
int http_peer_share(int cap) { return cap < 2 ? 1 : cap / 2; }

// Returns HTTP_ROOM_FREE, the index of the slot to give up, or HTTP_NO_ROOM. Nothing is closed or
// changed here; the caller acts on the answer.
int http_make_room(const HttpSlot* slots, size_t count, int cap, uint64_t peer) {
    auto held_by = [&](uint64_t p) {
        int n = 0;
        for (size_t i = 0; i < count; i++)
            if (slots[i].peer == p) n++;
        return n;
    };
    const int own = held_by(peer);
    // This holds even while slots are free: with cap 4, a peer that has two connections gets a
    // third only in place of one of its own.
    const bool over_share = own >= http_peer_share(cap);
    if (static_cast<int>(count) < cap && !over_share) return HTTP_ROOM_FREE;
    int best = HTTP_NO_ROOM, best_held = 0;
    for (size_t i = 0; i < count; i++) {
        const HttpSlot& s = slots[i];
        // Busy slots are never given up, so the result is HTTP_NO_ROOM when every eligible slot is
        // busy.
        if (s.state == HTTP_SLOT_BUSY) continue;
        int held = held_by(s.peer);
        // Over its share a peer can displace only itself; under it, only peers holding strictly
        // more. With cap 4 and A holding 2, B 1 and C 1, a new connection from B can take a slot
        // from A but not from C. Equal holders therefore cannot push each other out in turn.
        if (over_share ? s.peer != peer : s.peer != peer && held <= own) continue;
        if (best >= 0) {
            // Skipping keeps the present best. On a full tie nothing skips, so the later slot
            // wins.
            const HttpSlot& b = slots[best];
            // The peer holding most, then waiting before answered, then the oldest.
            if (held != best_held ? held < best_held
                                  : s.state != b.state ? s.state > b.state : s.opened > b.opened)
                continue;
        }
        best = static_cast<int>(i);
        best_held = held;
    }
    return best;
}
