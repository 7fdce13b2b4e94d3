// The HTTP server's rules: routes, queries, limits and answer heads. Pure;
// any thread.
#include "cli/watch/http_rules.h"

#include <cstdio>
#include <cstring>

namespace {

struct RouteName {
    const char* path;
    HttpRoute route;
};
// Paths are matched whole and by case, so "/metrics/" is not found.
constexpr RouteName ROUTES[] = {
    {"/", HTTP_ROUTE_PAGE},          {"/app.js", HTTP_ROUTE_SCRIPT},     {"/style.css", HTTP_ROUTE_STYLE},
    {"/metrics", HTTP_ROUTE_METRICS}, {"/api/status", HTTP_ROUTE_STATUS}, {"/api/history", HTTP_ROUTE_HISTORY},
    {"/events", HTTP_ROUTE_EVENTS},
};

// Nothing from outside the page's own origin: no inline script or style,
// no frames, no form posts elsewhere.
constexpr const char* SECURITY_HEADERS =
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
    "Referrer-Policy: no-referrer\r\n";

// The digit's value, 0 to 15, or -1 for any other character.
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
            // Both digits must lie inside the text: "%4" is refused, while "%41" gives 4 * 16 + 1
            // = 65, an "A". The extra step of 2 below skips the digits just read.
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

}  // namespace

// The path is compared as sent, without decoding %XX. *query is a view into target, valid only as
// long as target's text; "/" and "/?" both leave it empty.
HttpRoute http_route(std::string_view target, std::string_view* query) {
    size_t mark = target.find('?');
    std::string_view path = target.substr(0, mark);
    *query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    for (const RouteName& r : ROUTES)
        if (path == r.path) return r.route;
    return HTTP_ROUTE_NOT_FOUND;
}

// Method names are case-sensitive in HTTP, so "get" is refused.
bool http_method_allowed(std::string_view method) { return method == "GET" || method == "HEAD"; }

// Returns 0 when found, 1 when absent, 2 on a bad %XX. The first match wins and later pairs are
// not looked at, but a bad key ahead of it already gives 2. In "a=1&b=x+y%21", b is "x y!"; a name
// without "=" is found with an empty value.
int http_query_value(std::string_view query, std::string_view name, std::string* value) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        size_t eq = pair.find('=');
        std::string key;
        // Split first and decoded after, so an encoded "&" or "=" stays part of its key or value.
        if (decode(pair.substr(0, eq), &key) != 0) return 2;
        if (key != name) continue;
        if (decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value) != 0) return 2;
        return 0;
    }
    return 1;
}

// The head's length including its blank line, or 0 while that has not arrived. from is where the
// new bytes begin; each test looks back three bytes, so an end split between two reads is still
// found. "GET / HTTP/1.1\r\n\r\n" gives 18.
size_t http_header_length(const char* data, size_t size, size_t from) {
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
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// Borrowed, not copied: the string must outlive every head built while it is set. Null adds
// nothing.
static const std::string* site_headers;

void http_set_site_headers(const std::string* lines) { site_headers = lines; }

// A negative content_length leaves the header out, for a body whose length is not known
// beforehand. extra and the site's lines go in as they are, so each line in them must bring its
// own CRLF, and none may be blank, since that would end the head early.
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
    // no-cache still lets a browser keep a copy, but it must ask again before using it; no-store
    // forbids the copy.
    out += no_store ? "Cache-Control: no-store\r\n" : "Cache-Control: no-cache\r\n";
    out += keep_open ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += extra;
    if (site_headers) out += *site_headers;
    out += "\r\n";
    return out;
}

// A short text answer that also closes the connection. For HEAD the body is left out while
// Content-Length still counts it, newline included, as a GET would have it.
std::string http_plain(int status, std::string_view reason, bool head_only) {
    std::string body(reason);
    body += '\n';
    std::string extra = status == 405 ? "Allow: GET, HEAD\r\n" : status == 503 ? "Retry-After: 1\r\n" : "";
    std::string out = http_head(status, "text/plain; charset=utf-8", static_cast<long long>(body.size()), true,
                                false, extra);
    if (!head_only) out += body;
    return out;
}

// The size goes in hex: 26 bytes are led by "1a". Empty data gives "0\r\n\r\n", which ends a
// chunked body, so it must be sent only as the last chunk.
std::string http_chunk(std::string_view data) {
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string out = size;
    out.append(data);
    out += "\r\n";
    return out;
}

// How many connections the free descriptors allow: limit 1024 with 24 open leaves 999 less the
// reserve. The result is held between 0 and HTTP_MAX_CONNECTIONS, and the upper test comes before
// the cast, so a huge limit cannot overflow the int.
int http_connection_cap(long limit, long open) {
    long room = limit - open - HTTP_DESCRIPTOR_RESERVE - 1;
    if (room > HTTP_MAX_CONNECTIONS) return HTTP_MAX_CONNECTIONS;
    return room < 0 ? 0 : static_cast<int>(room);
}
