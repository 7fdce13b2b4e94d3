// TLS on Boost.Asio's ssl::stream over OpenSSL (see http_tls.h). Contexts
// are immutable once made; streams are the server's thread's.
#include "live/http_tls.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

// tls_server gives a server-side context that can negotiate several protocol versions;
// http_tls_context_make narrows that range and fills in the certificate, key and client rules
// before any stream uses it.
struct HttpTlsContext {
    ssl::context context{ssl::context::tls_server};
};

// Member order matters: context is declared before stream, so it is built first and destroyed
// last, after the stream made from it. The socket is held by reference only, so closing and
// destroying it stays with the caller.
struct HttpTlsStream {
    HttpTlsStream(const std::shared_ptr<HttpTlsContext>& c, tcp::socket& s) : context(c), stream(s, c->context) {}
    std::shared_ptr<HttpTlsContext> context;  // kept while the connection lasts, whatever a reload makes
    ssl::stream<tcp::socket&> stream;
};

namespace {

// A readable file, or why not, in the system's words.
int readable(const std::string& path, std::string* reason) {
    // Opening tests existence and permission together and gives a plain system message; whether
    // the contents are usable is left to the OpenSSL loader that runs next.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *reason = path + ": " + std::strerror(errno);
        return 1;
    }
    std::fclose(f);
    return 0;
}

// ERR_get_error takes the oldest queued error, usually the root cause, and the rest are dropped so
// that they cannot turn up in a later message. With nothing queued the result is only "path:
// what", without the bracketed text.
std::string openssl_reason(const std::string& path, const char* what) {
    unsigned long e = ERR_get_error();
    char text[256] = "";
    if (e) ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    std::string out = path + ": " + what;
    if (text[0]) out += std::string(" (") + text + ")";
    return out;
}

// Asked for or required, not verified: any certificate the client has is taken.
int accept_any(int, X509_STORE_CTX*) { return 1; }

}  // namespace

// *key is set before each step that can fail, so every return of 1 leaves it naming the setting at
// fault. *out is touched only on success; a failed reload therefore leaves the caller's context as
// it was.
int http_tls_context_make(const WebConfig& config, std::shared_ptr<HttpTlsContext>* out, std::string* key,
                          std::string* reason) {
    auto made = std::make_shared<HttpTlsContext>();
    SSL_CTX* ctx = made->context.native_handle();
    // OpenSSL's error queue belongs to the thread, and openssl_reason reads its oldest entry: an
    // error left by earlier work would be reported as the cause here.
    ERR_clear_error();
    SSL_CTX_set_min_proto_version(ctx, config.min_version == WEB_TLS13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, config.max_version == WEB_TLS12 ? TLS1_2_VERSION : TLS1_3_VERSION);
    long options = SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION;
    if (config.prefer_server_cipher_suites) options |= SSL_OP_CIPHER_SERVER_PREFERENCE;
    SSL_CTX_set_options(ctx, options);
    // This list rules TLS 1.2 suites only; those of TLS 1.3 are set apart from it. OpenSSL skips
    // names it does not know and fails only when no suite is left. An empty list keeps the
    // library's defaults.
    if (!config.cipher_list.empty() && SSL_CTX_set_cipher_list(ctx, config.cipher_list.c_str()) != 1) {
        *key = "tls_server_config.cipher_suites";
        *reason = "none of them is available in this OpenSSL";
        ERR_clear_error();
        return 1;
    }
    *key = "tls_server_config.cert_file";
    if (readable(config.cert_file, reason) != 0) return 1;
    if (SSL_CTX_use_certificate_chain_file(ctx, config.cert_file.c_str()) != 1) {
        *reason = openssl_reason(config.cert_file, "not a PEM certificate");
        return 1;
    }
    *key = "tls_server_config.key_file";
    if (readable(config.key_file, reason) != 0) return 1;
    // The certificate must be loaded first: OpenSSL then compares the key with it in this call,
    // which lets the branch below tell a wrong key from an unreadable one.
    if (SSL_CTX_use_PrivateKey_file(ctx, config.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        // Peeking leaves the error queued, so openssl_reason can still take its text.
        if (ERR_GET_REASON(ERR_peek_error()) == X509_R_KEY_VALUES_MISMATCH) {
            *reason = openssl_reason(config.key_file, "does not match the certificate of cert_file");
            return 1;
        }
        *reason = openssl_reason(config.key_file, "not a PEM private key without a passphrase");
        return 1;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        *reason = openssl_reason(config.key_file, "does not match the certificate of cert_file");
        return 1;
    }
    // SSL_VERIFY_PEER asks the client for a certificate, and FAIL_IF_NO_PEER_CERT ends the
    // handshake when none comes. A null callback keeps OpenSSL's own verdict on the chain, while
    // accept_any overrides it.
    int mode = SSL_VERIFY_NONE;
    int (*callback)(int, X509_STORE_CTX*) = nullptr;
    switch (config.client_auth) {
    case WEB_NO_CLIENT_CERT: break;
    case WEB_REQUEST_CLIENT_CERT: mode = SSL_VERIFY_PEER, callback = accept_any; break;
    case WEB_REQUIRE_ANY_CLIENT_CERT: mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, callback = accept_any; break;
    case WEB_VERIFY_CLIENT_CERT_IF_GIVEN: mode = SSL_VERIFY_PEER; break;
    case WEB_REQUIRE_AND_VERIFY_CLIENT_CERT: mode = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT; break;
    }
    if (!config.client_ca_file.empty()) {
        *key = "tls_server_config.client_ca_file";
        if (readable(config.client_ca_file, reason) != 0) return 1;
        // The file is read twice for two uses: the names are sent to clients as a hint of which
        // certificate to choose, and the verify locations are what chains are checked against.
        STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(config.client_ca_file.c_str());
        if (!names || SSL_CTX_load_verify_locations(ctx, config.client_ca_file.c_str(), nullptr) != 1) {
            if (names) sk_X509_NAME_pop_free(names, X509_NAME_free);
            *reason = openssl_reason(config.client_ca_file, "holds no PEM certificate");
            return 1;
        }
        // The context owns names from here on, so they are freed by hand only on the failure path
        // above.
        SSL_CTX_set_client_CA_list(ctx, names);
    }
    SSL_CTX_set_verify(ctx, mode, callback);
    // Needed for sessions resumed under client certificates.
    static const unsigned char id[] = "dosilink-watch";
    // The size less one leaves out the terminating NUL: 15 - 1 = 14 bytes, within OpenSSL's limit
    // of 32.
    SSL_CTX_set_session_id_context(ctx, id, sizeof id - 1);
    key->clear();
    *out = std::move(made);
    return 0;
}

std::shared_ptr<HttpTlsStream> http_tls_open(const std::shared_ptr<HttpTlsContext>& context, tcp::socket& socket) {
    // TLS writes its session tickets and the answer apart: without this the
    // second waits for the client's delayed acknowledgement of the first.
    boost::system::error_code ec;
    // The error is ignored on purpose: if the option cannot be set, answers are only slower, and
    // the stream still works.
    socket.set_option(tcp::no_delay(true), ec);
    return std::make_shared<HttpTlsStream>(context, socket);
}

// Must complete without error before the first read or write. As with the calls below, tls is a
// plain pointer, so the caller keeps the stream alive until done runs.
void http_tls_handshake(HttpTlsStream* tls, std::function<void(const boost::system::error_code&)> done) {
    tls->stream.async_handshake(ssl::stream_base::server, std::move(done));
}

void http_tls_read(HttpTlsStream* tls, net::mutable_buffer buffer, HttpTlsDone done) {
    // Completes as soon as some bytes are there, possibly fewer than buffer holds; done gets the
    // count.
    tls->stream.async_read_some(buffer, std::move(done));
}

void http_tls_write(HttpTlsStream* tls, net::const_buffer buffer, HttpTlsDone done) {
    // async_write repeats partial writes until the buffer is sent or an error comes, so no other
    // write may start on this stream before done. The bytes behind buffer must stay valid until
    // then.
    net::async_write(tls->stream, buffer, std::move(done));
}

void http_tls_shutdown(HttpTlsStream* tls, std::function<void()> done) {
    // The error is dropped because many clients close the TCP connection without a close notice.
    // There is no time limit here: with a silent client, done waits until the socket is closed or
    // fails.
    tls->stream.async_shutdown([done](const boost::system::error_code&) { done(); });
}
