// The TLS layer of watch's HTTP server, beside http_socket: a context made
// from a web configuration (certificate, key, client certificates,
// versions, suites) and one connection's TLS stream over its TCP socket,
// on Boost.Asio's ssl::stream over OpenSSL. The Linux build only
// (http_tls_posix.cpp); the Windows build has no TLS library and its
// http_tls_win.cpp makes no context. A context: made on the main thread at
// the start or on the server's thread at a reload, then shared read-only;
// a stream: the server's thread only.
#pragma once
#include <utility>  // first: Asio's awaitable.hpp uses std::exchange without it

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>

#include "live/web_config.h"

struct HttpTlsContext;
struct HttpTlsStream;
using HttpTlsDone = std::function<void(const boost::system::error_code&, size_t)>;

// 0 made; 1 not: *key names the file's key at fault and *reason why (a
// file missing or unreadable, a key that does not match its certificate).
int http_tls_context_make(const WebConfig& config, std::shared_ptr<HttpTlsContext>* out, std::string* key,
                          std::string* reason);
// A TLS stream over socket, which must outlive it.
std::shared_ptr<HttpTlsStream> http_tls_open(const std::shared_ptr<HttpTlsContext>& context,
                                             boost::asio::ip::tcp::socket& socket);
void http_tls_handshake(HttpTlsStream* tls, std::function<void(const boost::system::error_code&)> done);
void http_tls_read(HttpTlsStream* tls, boost::asio::mutable_buffer buffer, HttpTlsDone done);
// Writes all of buffer.
void http_tls_write(HttpTlsStream* tls, boost::asio::const_buffer buffer, HttpTlsDone done);
// Sends the close notice and waits for the client's (done either way).
void http_tls_shutdown(HttpTlsStream* tls, std::function<void()> done);
