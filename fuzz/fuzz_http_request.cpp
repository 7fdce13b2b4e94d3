// Fuzz target for what watch's HTTP server reads of a client before any
// answer: the head's end, Beast's parse of it, the route and query, and
// the Host check and the Authorization header's decoding.
#include <utility>  // first: Asio's awaitable.hpp uses std::exchange without it

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "live/http_rules.h"
#include "live/web_auth.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > HTTP_HEADER_LIMIT) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    // Fed in two pieces, as reads may bring it.
    size_t first = size / 2;
    size_t length = http_header_length(text, first);
    if (length == 0) length = http_header_length(text, size, first);
    if (length == 0) return 0;
    if (length > size) __builtin_trap();
    http::request_parser<http::empty_body> parser;
    parser.header_limit(2 * HTTP_HEADER_LIMIT);
    parser.eager(false);
    boost::system::error_code ec;
    parser.put(boost::asio::buffer(text, length), ec);
    if (ec || !parser.is_header_done()) return 0;
    const auto& request = parser.get();
    std::string_view query;
    http_route(std::string_view(request.target().data(), request.target().size()), &query);
    std::string value;
    http_query_value(query, "since", &value);
    static const std::vector<std::string> allowed = {"station.lan"};
    for (auto h = request.find(http::field::host); h != request.end() && h->name() == http::field::host; ++h)
        http_host_check(std::string_view(h->value().data(), h->value().size()), "127.0.0.1", allowed);
    auto found = request.find(http::field::authorization);
    if (found != request.end()) {
        std::string user, password;
        std::string_view header(found->value().data(), found->value().size());
        if (web_auth_decode(header, &user, &password) == 0 &&
            (user.empty() || user.size() > WEB_AUTH_FIELD_LIMIT || password.size() > WEB_AUTH_FIELD_LIMIT))
            __builtin_trap();
    }
    return 0;
}
