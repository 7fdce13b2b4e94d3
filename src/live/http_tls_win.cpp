// The Windows build has no TLS library: no context is ever made, so no
// stream is ever opened (see http_tls.h). Main thread.
#include "live/http_tls.h"

struct HttpTlsContext {};
struct HttpTlsStream {};

int http_tls_context_make(const WebConfig&, std::shared_ptr<HttpTlsContext>*, std::string* key, std::string* reason) {
    *key = "tls_server_config";
    *reason = "TLS is available in the Linux build";
    return 1;
}

std::shared_ptr<HttpTlsStream> http_tls_open(const std::shared_ptr<HttpTlsContext>&, boost::asio::ip::tcp::socket&) {
    return nullptr;
}
void http_tls_handshake(HttpTlsStream*, std::function<void(const boost::system::error_code&)>) {}
void http_tls_read(HttpTlsStream*, boost::asio::mutable_buffer, HttpTlsDone) {}
void http_tls_write(HttpTlsStream*, boost::asio::const_buffer, HttpTlsDone) {}
void http_tls_shutdown(HttpTlsStream*, std::function<void()>) {}
