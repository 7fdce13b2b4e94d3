// The web configuration file's reader, on yaml-cpp. Pure; any thread.
#include "live/web_config.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstring>

namespace {

// Turns the YAML text into a WebConfig and refuses whatever it does not know, so that a misspelt
// key is an error and not a setting silently ignored. web_config_parse walks the top level and
// hands each section to its reader, and the readers fill one shared WebConfig through small
// converters that check a single value. Any of them stops the whole parse by throwing a Failure,
// which carries the key's path and the reason. web_config_parse catches it and turns it into the
// return value 1, so no Failure leaves this code.
struct Failure {
    std::string key, reason;
};

struct Suite {
    const char* name;     // as the file names it
    const char* openssl;  // as OpenSSL does
};
// TLS 1.2's suites by their registered names; TLS 1.3's are not chosen by
// the file (the same as the exporters do).
constexpr Suite SUITES[] = {
    {"TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256"},
    {"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"},
    {"TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
    {"TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305", "ECDHE-ECDSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", "ECDHE-ECDSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", "ECDHE-RSA-CHACHA20-POLY1305"},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA", "ECDHE-ECDSA-AES128-SHA"},
    {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", "ECDHE-RSA-AES128-SHA"},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA", "ECDHE-ECDSA-AES256-SHA"},
    {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA", "ECDHE-RSA-AES256-SHA"},
    {"TLS_RSA_WITH_AES_128_GCM_SHA256", "AES128-GCM-SHA256"},
    {"TLS_RSA_WITH_AES_256_GCM_SHA384", "AES256-GCM-SHA384"},
    {"TLS_RSA_WITH_AES_128_CBC_SHA", "AES128-SHA"},
    {"TLS_RSA_WITH_AES_256_CBC_SHA", "AES256-SHA"},
};

// Headers every answer carries already, or that the server alone decides:
// a file cannot replace them.
constexpr const char* SERVER_HEADERS[] = {
    "content-type", "content-length", "transfer-encoding", "connection", "cache-control",
    "x-content-type-options", "content-security-policy", "referrer-policy", "www-authenticate",
    "allow", "retry-after", "x-accel-buffering", "date", "server",
};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Tells whether a text can stand as an HTTP header name: at least one character, all visible
// ASCII, and none of the separators. "X-Frame-Options" passes, "X Frame" and "X:Frame" do not.
bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (c <= ' ' || c >= 127) return false;
        // strchr would also find the string's closing NUL, but a zero byte has already been
        // refused by the line above.
        if (std::strchr("\"(),/:;<=>?@[\\]{}", c)) return false;
    }
    return true;
}

// CR and LF are refused because the value is later written into a "Name: value\r\n" line, where a
// line break would start another header. Tabs, bytes from 128 up and an empty value pass.
bool is_header_value(std::string_view s) {
    for (unsigned char c : s)
        if ((c < ' ' && c != '\t') || c == 127) return false;
    return true;
}

// Takes the scalar's text as written, without looking at its type: an unquoted 10 comes back as
// "10". A key with no value is null, not a scalar, and is refused.
std::string text_of(const YAML::Node& n, const std::string& key) {
    if (!n.IsScalar()) throw Failure{key, "must be a text"};
    return n.Scalar();
}

// Accepts true and false in any case, quoted or not. Other YAML spellings such as yes or on are
// refused rather than guessed at.
bool bool_of(const YAML::Node& n, const std::string& key) {
    if (!n.IsScalar()) throw Failure{key, "must be true or false"};
    std::string v = lower(n.Scalar());
    if (v == "true") return true;
    if (v == "false") return false;
    throw Failure{key, "must be true or false, not '" + n.Scalar() + "'"};
}

// With folder "/etc/dosi", "web.crt" becomes "/etc/dosi/web.crt" and "/srv/web.crt" stays as it
// is. Nothing is opened here, so a path to a missing file is not noticed at this point.
std::string path_of(const YAML::Node& n, const std::string& key, const std::string& folder) {
    std::string p = text_of(n, key);
    if (p.empty()) throw Failure{key, "is empty"};
    if (p[0] == '/' || folder.empty()) return p;
    return folder + "/" + p;
}

// The match is exact, so "tls12" is refused. Only WEB_TLS12 and WEB_TLS13 are ever returned; the
// two older names are recognised just to give a clearer reason.
WebTlsVersion version_of(const YAML::Node& n, const std::string& key) {
    std::string v = text_of(n, key);
    if (v == "TLS12") return WEB_TLS12;
    if (v == "TLS13") return WEB_TLS13;
    if (v == "TLS10" || v == "TLS11") throw Failure{key, v + " is refused: TLS 1.0 and 1.1 are no longer safe (TLS12 or TLS13)"};
    throw Failure{key, "'" + v + "' is not a TLS version (TLS12 or TLS13)"};
}

// A section whose key stands there with nothing after it is null and fails here too. Readers that
// allow an empty section test IsNull before calling this.
void check_map(const YAML::Node& n, const std::string& key) {
    if (!n.IsMap()) throw Failure{key, "must be a mapping of keys to values"};
}

// Reads the keys in whatever order the file has them, and leaves the rules that tie several keys
// together until after the loop, when all values are known.
void read_tls(const YAML::Node& tls, const std::string& folder, WebConfig* c) {
    check_map(tls, "tls_server_config");
    // The section's presence alone turns TLS on, so an empty mapping does not mean plain HTTP: it
    // fails below for want of a certificate.
    c->tls = true;
    bool have_cert = false, have_key = false;
    for (const auto& item : tls) {
        std::string name = item.first.Scalar();
        std::string key = "tls_server_config." + name;
        const YAML::Node& v = item.second;
        if (name == "cert_file") {
            c->cert_file = path_of(v, key, folder);
            // path_of refuses an empty path, so this flag also means that cert_file is not empty.
            // The same holds for have_key.
            have_cert = true;
        } else if (name == "key_file") {
            c->key_file = path_of(v, key, folder);
            have_key = true;
        } else if (name == "client_ca_file") {
            c->client_ca_file = path_of(v, key, folder);
        } else if (name == "client_auth_type") {
            std::string t = text_of(v, key);
            if (t == "NoClientCert") c->client_auth = WEB_NO_CLIENT_CERT;
            else if (t == "RequestClientCert") c->client_auth = WEB_REQUEST_CLIENT_CERT;
            else if (t == "RequireAnyClientCert") c->client_auth = WEB_REQUIRE_ANY_CLIENT_CERT;
            else if (t == "VerifyClientCertIfGiven") c->client_auth = WEB_VERIFY_CLIENT_CERT_IF_GIVEN;
            else if (t == "RequireAndVerifyClientCert") c->client_auth = WEB_REQUIRE_AND_VERIFY_CLIENT_CERT;
            else
                throw Failure{key, "'" + t + "' is not one of NoClientCert, RequestClientCert, RequireAnyClientCert, "
                                   "VerifyClientCertIfGiven, RequireAndVerifyClientCert"};
        } else if (name == "min_version") {
            c->min_version = version_of(v, key);
        } else if (name == "max_version") {
            c->max_version = version_of(v, key);
        } else if (name == "cipher_suites") {
            if (!v.IsSequence()) throw Failure{key, "must be a list of cipher suite names"};
            std::string list;
            for (const auto& s : v) {
                std::string suite = text_of(s, key);
                const char* found = nullptr;
                // The names must match exactly. Some suites are listed under two names, with and
                // without the hash at the end, and both give the same OpenSSL name.
                for (const Suite& known : SUITES)
                    if (suite == known.name) found = known.openssl;
                if (!found) throw Failure{key, "'" + suite + "' is not a TLS 1.2 cipher suite this server knows"};
                // Builds OpenSSL's form in the order of the file: two entries give
                // "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384". An empty sequence
                // leaves the list empty, the same as not giving the key.
                if (!list.empty()) list += ':';
                list += found;
            }
            c->cipher_list = list;
        } else if (name == "prefer_server_cipher_suites") {
            c->prefer_server_cipher_suites = bool_of(v, key);
        } else if (name == "curve_preferences" || name == "client_allowed_sans" || name == "cert" || name == "key" ||
                   name == "client_ca") {
            // These keys get their own message so that the user is not sent looking for a spelling
            // mistake. They are refused because ignoring them would leave a setting without
            // effect.
            throw Failure{key, "is not supported by this server"};
        } else {
            throw Failure{key, "unknown key"};
        }
    }
    if (!have_cert) throw Failure{"tls_server_config.cert_file", "missing (a certificate is needed for TLS)"};
    if (!have_key) throw Failure{"tls_server_config.key_file", "missing (the certificate's key is needed for TLS)"};
    // Compares the enumerators' numbers, so they must stay in version order. The defaults take
    // part: max_version TLS12 alone gives 12 to 12 and passes, while min_version TLS13 with
    // max_version TLS12 is 13 above 12 and is refused.
    if (c->min_version > c->max_version)
        throw Failure{"tls_server_config.min_version", "is above max_version"};
    bool verifies = c->client_auth == WEB_VERIFY_CLIENT_CERT_IF_GIVEN || c->client_auth == WEB_REQUIRE_AND_VERIFY_CLIENT_CERT;
    if (verifies && c->client_ca_file.empty())
        throw Failure{"tls_server_config.client_ca_file", "missing: client_auth_type verifies client certificates against it"};
    // A CA file without a client_auth_type would have no effect, as the default asks for no client
    // certificate, so it is refused. RequestClientCert and RequireAnyClientCert may stand beside a
    // CA file.
    if (!verifies && !c->client_ca_file.empty() && c->client_auth == WEB_NO_CLIENT_CERT)
        throw Failure{"tls_server_config.client_auth_type",
                      "is NoClientCert while client_ca_file is given (VerifyClientCertIfGiven or RequireAndVerifyClientCert)"};
}

void read_http(const YAML::Node& http, WebConfig* c) {
    check_map(http, "http_server_config");
    for (const auto& item : http) {
        std::string name = item.first.Scalar();
        std::string key = "http_server_config." + name;
        if (name == "headers") {
            // "headers:" with nothing under it means no headers. An http_server_config with
            // nothing under it is refused by check_map instead.
            if (item.second.IsNull()) continue;
            check_map(item.second, key);
            for (const auto& h : item.second) {
                std::string header = h.first.Scalar();
                std::string hkey = key + "." + header;
                if (!is_token(header)) throw Failure{hkey, "is not a header name"};
                // Header names do not depend on case, so the lower-cased name is compared, and
                // "Server" is caught as well as "server". New entries in SERVER_HEADERS must
                // therefore be written in lower case.
                for (const char* own : SERVER_HEADERS)
                    if (lower(header) == own) throw Failure{hkey, "is set by the server itself and cannot be replaced"};
                std::string value = text_of(h.second, hkey);
                if (!is_header_value(value)) throw Failure{hkey, "holds a line break or a control character"};
                // The name keeps the case given in the file, and the headers keep the order in
                // which they are read here.
                c->headers.emplace_back(header, value);
            }
        } else if (name == "http2") {
            throw Failure{key, "is not supported by this server (HTTP/1.1 only)"};
        } else {
            throw Failure{key, "unknown key"};
        }
    }
}

// An empty section gives no users, which web_access_check takes as no password being needed. That
// this section needs TLS is not checked here but in load(), after the whole file has been read.
void read_users(const YAML::Node& users, WebConfig* c) {
    if (users.IsNull()) return;
    check_map(users, "basic_auth_users");
    for (const auto& item : users) {
        std::string user = item.first.Scalar();
        std::string key = "basic_auth_users." + user;
        // Basic credentials are cut at the first ':', and web_auth_decode refuses an empty name,
        // so such a user could never log in.
        if (user.empty() || user.find(':') != std::string::npos)
            throw Failure{key, "a user name must not be empty nor hold ':'"};
        std::string hash = text_of(item.second, key);
        // Checked when the file is read, so a password written in plain text stops the load
        // instead of failing at each login.
        if (!web_config_is_bcrypt(hash))
            throw Failure{key, "is not a bcrypt hash (plain-text passwords are refused: htpasswd -nBC 10 " + user + ")"};
        c->users.emplace_back(user, hash);
    }
}

}  // namespace

// Checks the form only, by fixed places: "$2b$10$" is 7 characters and the salt and digest are the
// other 53, 60 in all. The length is tested first, so the indexes that follow stay inside the
// text.
bool web_config_is_bcrypt(std::string_view h) {
    if (h.size() != 60 || h[0] != '$' || h[1] != '2' || h[3] != '$' || h[6] != '$') return false;
    if (h[2] != 'a' && h[2] != 'b' && h[2] != 'y') return false;
    if (h[4] < '0' || h[4] > '3' || h[5] < '0' || h[5] > '9') return false;
    // "10" gives 1 * 10 + 0 = 10. The digit test above lets 00 to 39 through, and the range test
    // then cuts off 00 to 03 and 32 to 39.
    int cost = (h[4] - '0') * 10 + (h[5] - '0');
    if (cost < 4 || cost > 31) return false;
    for (size_t i = 7; i < h.size(); i++) {
        char c = h[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

int web_config_parse(std::string_view text, const std::string& folder, WebConfig* out, std::string* key,
                     std::string* reason) {
    // Filled on the side and moved into *out only at the end, so a refused text leaves *out
    // unchanged.
    WebConfig c;
    try {
        YAML::Node root = YAML::Load(std::string(text));
        // An empty text, or one with comments only, loads as null and is good: the result is the
        // defaults, with no TLS, no headers and no users.
        if (!root.IsNull()) {
            check_map(root, "(top)");
            for (const auto& item : root) {
                if (!item.first.IsScalar()) throw Failure{"(top)", "a key must be a text"};
                std::string name = item.first.Scalar();
                if (name == "tls_server_config") read_tls(item.second, folder, &c);
                else if (name == "http_server_config") read_http(item.second, &c);
                else if (name == "basic_auth_users") read_users(item.second, &c);
                else throw Failure{name, "unknown key"};
            }
        }
    } catch (const Failure& f) {
        *key = f.key;
        *reason = f.reason;
        return 1;
    } catch (const YAML::Exception& e) {
        char where[64];
        std::snprintf(where, sizeof where, "line %d", e.mark.line + 1);
        *key = where;
        *reason = "not YAML: " + e.msg;
        return 1;
    }
    *out = std::move(c);
    return 0;
}
