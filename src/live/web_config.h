// The web configuration file of watch's HTTP server, in the format
// Prometheus' exporters share: tls_server_config, http_server_config's
// headers and basic_auth_users. Reading only: what the text says, checked
// key by key; the certificate files are opened by web_tls. Pure; any
// thread (the main thread at the start, the server's at a reload).
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum WebClientAuth {
    WEB_NO_CLIENT_CERT,
    WEB_REQUEST_CLIENT_CERT,           // asked for, not required, not verified
    WEB_REQUIRE_ANY_CLIENT_CERT,       // required, not verified
    WEB_VERIFY_CLIENT_CERT_IF_GIVEN,   // verified when sent
    WEB_REQUIRE_AND_VERIFY_CLIENT_CERT,
};

// TLS protocol versions as the file names them (TLS10 .. TLS13).
enum WebTlsVersion { WEB_TLS10 = 10, WEB_TLS11 = 11, WEB_TLS12 = 12, WEB_TLS13 = 13 };

struct WebConfig {
    bool tls = false;  // tls_server_config present
    std::string cert_file, key_file, client_ca_file;  // as given, relative to the file's folder
    WebClientAuth client_auth = WEB_NO_CLIENT_CERT;
    WebTlsVersion min_version = WEB_TLS12, max_version = WEB_TLS13;
    std::string cipher_list;  // OpenSSL's names, ":" between; empty: OpenSSL's defaults
    bool prefer_server_cipher_suites = true;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::vector<std::pair<std::string, std::string>> users;    // name, bcrypt hash
};

// Reads the file's text into *out. 0 good; 1 not: *key is where (the
// YAML path, "tls_server_config.min_version") and *reason why, in words.
// Paths are resolved against folder (the file's own, "" for none).
int web_config_parse(std::string_view text, const std::string& folder, WebConfig* out, std::string* key,
                     std::string* reason);
// A bcrypt hash as htpasswd -B and Python's bcrypt make them: $2a$, $2b$
// or $2y$, a cost of 04 to 31, 53 characters of bcrypt's base64.
bool web_config_is_bcrypt(std::string_view hash);
