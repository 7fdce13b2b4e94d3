// The web configuration reader's refusals as a table of bad files, the
// Authorization header's decoding, and the kept password checks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "live/web_auth.h"
#include "live/web_config.h"

namespace {

// Runs the web configuration parser and the Basic authorization code against literal inputs, with
// no files or sockets. Two tables drive parameterised tests: one feeds refused YAML text to
// web_config_parse and compares the key and reason it reports, the other feeds header values to
// web_auth_decode. Plain tests cover accepted configurations and web_auth_check. That last
// function keeps state between calls, so its test clears the kept entries first and measures the
// counters as differences.
constexpr const char* TLS = "tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n";
// "secret", cost 4 (fast enough for a table).
constexpr const char* HASH = "$2b$04$fql151cFXgAodPbCNatfMu85jHrcNB/N5SG.JH2hvCEmimarOIfuG";

// One refused file. The key is compared whole, while reason_part need only occur somewhere in the
// message, so the wording around it can change without breaking a row.
struct BadFile {
    const char* name;
    std::string text;
    const char* key;
    const char* reason_part;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// BadFile. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class WebConfigBad : public ::testing::TestWithParam<BadFile> {};

TEST_P(WebConfigBad, RefusedNamingTheKeyAndWhy) {
    WebConfig c;
    std::string key, reason;
    // A return of 1 means refused. The assertion ends the test here because key and reason are
    // worth comparing only after a refusal.
    ASSERT_EQ(web_config_parse(GetParam().text, "/etc/d", &c, &key, &reason), 1) << GetParam().text;
    EXPECT_EQ(key, GetParam().key);
    EXPECT_NE(reason.find(GetParam().reason_part), std::string::npos) << reason;
}

// A std::string, because two character literals cannot be joined with +. The text ends inside the
// tls_server_config mapping: a row that appends a line indented by two spaces adds a key to it,
// and an unindented line starts a new top-level section.
const std::string T = TLS;
// The key column is the dotted path from the top of the file, or "(top)" or a line number where no
// key can be named. It names the key to mend: verify_without_ca expects client_ca_file, not the
// client_auth_type that demands it. cut_hash keeps 59 of the 60 characters of a bcrypt hash. In
// header_line_break the doubled backslashes reach YAML as escapes, so the line break exists only
// after parsing. Row names become test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, WebConfigBad,
    ::testing::Values(
        BadFile{"unknown_top", "tls_server_config: {cert_file: c, key_file: k}\nextra: 1\n", "extra", "unknown key"},
        BadFile{"unknown_tls", T + "  cert_pinning: yes\n", "tls_server_config.cert_pinning", "unknown key"},
        BadFile{"unknown_http", "http_server_config:\n  gzip: true\n", "http_server_config.gzip", "unknown key"},
        BadFile{"http2", "http_server_config:\n  http2: true\n", "http_server_config.http2", "not supported"},
        BadFile{"client_auth", T + "  client_auth_type: Maybe\n", "tls_server_config.client_auth_type", "Maybe"},
        BadFile{"verify_without_ca", T + "  client_auth_type: RequireAndVerifyClientCert\n",
                "tls_server_config.client_ca_file", "missing"},
        BadFile{"min_above_max", T + "  min_version: TLS13\n  max_version: TLS12\n", "tls_server_config.min_version",
                "above max_version"},
        BadFile{"tls10", T + "  min_version: TLS10\n", "tls_server_config.min_version", "refused"},
        BadFile{"tls_word", T + "  max_version: SSL3\n", "tls_server_config.max_version", "not a TLS version"},
        BadFile{"suite", T + "  cipher_suites: [TLS_RSA_WITH_RC4_128_SHA]\n", "tls_server_config.cipher_suites",
                "RC4"},
        BadFile{"prefer", T + "  prefer_server_cipher_suites: often\n",
                "tls_server_config.prefer_server_cipher_suites", "true or false"},
        BadFile{"no_cert", "tls_server_config:\n  key_file: k.pem\n", "tls_server_config.cert_file", "missing"},
        BadFile{"no_key", "tls_server_config:\n  cert_file: c.pem\n", "tls_server_config.key_file", "missing"},
        BadFile{"empty_cert", "tls_server_config:\n  cert_file: ''\n  key_file: k\n", "tls_server_config.cert_file",
                "empty"},
        BadFile{"plain_password", T + "basic_auth_users:\n  ann: hunter2\n", "basic_auth_users.ann", "bcrypt"},
        BadFile{"cut_hash", T + "basic_auth_users:\n  ann: '" + std::string(HASH).substr(0, 59) + "'\n",
                "basic_auth_users.ann", "bcrypt"},
        BadFile{"md5_hash", T + "basic_auth_users:\n  ann: '$apr1$abcdefgh$0123456789abcdefghijkl'\n",
                "basic_auth_users.ann", "bcrypt"},
        BadFile{"colon_user", T + "basic_auth_users:\n  'a:b': '" + std::string(HASH) + "'\n",
                "basic_auth_users.a:b", "':'"},
        BadFile{"users_list", T + "basic_auth_users: [ann]\n", "basic_auth_users", "mapping"},
        BadFile{"own_header", "http_server_config:\n  headers:\n    content-security-policy: none\n",
                "http_server_config.headers.content-security-policy", "cannot be replaced"},
        BadFile{"auth_header", "http_server_config:\n  headers:\n    WWW-Authenticate: Basic\n",
                "http_server_config.headers.WWW-Authenticate", "cannot be replaced"},
        BadFile{"bad_header_name", "http_server_config:\n  headers:\n    'X Y': z\n",
                "http_server_config.headers.X Y", "not a header name"},
        BadFile{"header_line_break", "http_server_config:\n  headers:\n    X-A: \"a\\r\\nSet-Cookie: x\"\n",
                "http_server_config.headers.X-A", "line break"},
        BadFile{"top_list", "- a\n- b\n", "(top)", "mapping"},
        BadFile{"not_yaml", "tls_server_config: [\n", "line 2", "not YAML"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(WebConfig, ReadsEveryKey) {
    std::string text = T +
                       "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: /abs/ca.pem\n"
                       "  min_version: TLS13\n  max_version: TLS13\n"
                       "  cipher_suites: [TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256, TLS_RSA_WITH_AES_256_GCM_SHA384]\n"
                       "  prefer_server_cipher_suites: false\n"
                       "http_server_config:\n  headers:\n    Strict-Transport-Security: max-age=1\n"
                       "basic_auth_users:\n  ann: '" +
                       HASH + "'\n";
    WebConfig c;
    std::string key, reason;
    ASSERT_EQ(web_config_parse(text, "/etc/d", &c, &key, &reason), 0) << key << ": " << reason;
    EXPECT_TRUE(c.tls);
    // The relative c.pem is joined to the directory passed as second argument, while the absolute
    // CA path below comes back unchanged.
    EXPECT_EQ(c.cert_file, "/etc/d/c.pem");
    EXPECT_EQ(c.client_ca_file, "/abs/ca.pem");
    EXPECT_EQ(c.client_auth, WEB_VERIFY_CLIENT_CERT_IF_GIVEN);
    EXPECT_EQ(c.min_version, WEB_TLS13);
    // The IANA suite names come out as OpenSSL names, joined by colons in the order of the file.
    EXPECT_EQ(c.cipher_list, "ECDHE-RSA-AES128-GCM-SHA256:AES256-GCM-SHA384");
    EXPECT_FALSE(c.prefer_server_cipher_suites);
    ASSERT_EQ(c.headers.size(), 1u);
    EXPECT_EQ(c.headers[0].first, "Strict-Transport-Security");
    ASSERT_EQ(c.users.size(), 1u);
    EXPECT_EQ(c.users[0].second, HASH);
}

TEST(WebConfig, DefaultsToTls12AtLeast) {
    WebConfig c;
    std::string key, reason;
    // With an empty directory the relative path must stay c.pem, without a slash put in front.
    ASSERT_EQ(web_config_parse(TLS, "", &c, &key, &reason), 0);
    EXPECT_EQ(c.min_version, WEB_TLS12);
    EXPECT_EQ(c.cert_file, "c.pem");
}

// One header value and its expected decoding. user and password are compared only when result is
// 0, so refused rows leave them empty.
struct Header {
    const char* name;
    std::string header;
    int result;
    const char* user;
    const char* password;
};

void PrintTo(const Header& h, std::ostream* os) { *os << h.name; }

// Joins base64 groups of four characters. Each unpadded group decodes to three bytes on its own,
// so any number of them is still valid base64.
std::string repeated(const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += piece;
    return out;
}

class AuthDecode : public ::testing::TestWithParam<Header> {};

TEST_P(AuthDecode, Decodes) {
    // The dashes make an untouched output visible: in the empty_password row, a decoder that never
    // wrote the password would leave "-" instead of "".
    std::string user = "-", password = "-";
    ASSERT_EQ(web_auth_decode(GetParam().header, &user, &password), GetParam().result) << GetParam().header;
    if (GetParam().result == 0) {
        EXPECT_EQ(user, GetParam().user);
        // This row's password is built here instead of in the table: 2 + 300 * 3 = 902. The name
        // is wrapped in std::string because == on two char pointers would compare addresses.
        if (std::string(GetParam().name) == "long_password") EXPECT_EQ(password, std::string(902, 'x'));
        else EXPECT_EQ(password, GetParam().password);
    }
}

// colon_in_password decodes to ann:a:b and splits at the first colon only. overlong_utf8 starts
// with the bytes C0 AF, a two-byte form of "/" that UTF-8 forbids. cut_base64 lacks one padding
// character, and nul_in_password holds a zero byte between two letters.
INSTANTIATE_TEST_SUITE_P(
    Table, AuthDecode,
    ::testing::Values(Header{"plain", "Basic YW5uOnNlY3JldA==", 0, "ann", "secret"},
                      Header{"any_case", "bAsIc   YW5uOnNlY3JldA==  ", 0, "ann", "secret"},
                      Header{"colon_in_password", "Basic YW5uOmE6Yg==", 0, "ann", "a:b"},
                      Header{"empty_password", "Basic YW5uOg==", 0, "ann", ""},
                      Header{"utf8_user", "Basic w7Z6OnB3", 0, "\xc3\xb6z", "pw"},
                      Header{"not_utf8_user", "Basic /3o6cHc=", 1, "", ""},
                      Header{"overlong_utf8", "Basic wK86cHc=", 1, "", ""},
                      Header{"no_colon", "Basic YW5u", 1, "", ""},
                      Header{"empty_user", "Basic OnB3", 1, "", ""},
                      Header{"bearer", "Bearer YW5uOnNlY3JldA==", 1, "", ""},
                      Header{"no_space", "BasicYW5uOnNlY3JldA==", 1, "", ""},
                      Header{"bad_base64", "Basic YW5u*nNlY3JldA==", 1, "", ""},
                      Header{"cut_base64", "Basic YW5uOnNlY3JldA=", 1, "", ""},
                      Header{"pad_inside", "Basic YW==OnNlY3JldA==", 1, "", ""},
                      Header{"nul_in_password", "Basic YW5uOnMAdA==", 1, "", ""},
                      Header{"empty", "", 1, "", ""},
                      // "ann:xx" then "xxx" each: 902 bytes of password, then 2,102.
                      Header{"long_password", "Basic YW5uOnh4" + repeated("eHh4", 300), 0, "ann",
                             ""},
                      Header{"huge_password", "Basic YW5uOnh4" + repeated("eHh4", 700), 1, "", ""}),
    [](const ::testing::TestParamInfo<Header>& info) { return std::string(info.param.name); });

TEST(WebAuth, KeepsSuccessesOnlyAndNeverForAnotherHashOrPassword) {
    // Without this, a success kept by an earlier test in the same process could answer the first
    // good check and the count of one hash would fail.
    web_auth_forget();
    std::vector<std::pair<std::string, std::string>> users = {{"ann", HASH}};
    std::string_view good = "Basic YW5uOnNlY3JldA==";       // ann:secret
    std::string_view wrong = "Basic YW5uOnNlY3JldDI=";      // ann:secret2
    std::string_view nobody = "Basic Ym9iOnNlY3JldA==";     // bob:secret
    unsigned long long hashed0, kept0, hashed, kept;
    web_auth_counts(&hashed0, &kept0);
    // A null pointer stands for a request without the header. It costs no bcrypt, since the
    // difference after the two good checks is still 1.
    EXPECT_EQ(web_auth_check(users, nullptr), WEB_AUTH_MISSING);
    EXPECT_EQ(web_auth_check(users, &good), WEB_AUTH_OK);
    EXPECT_EQ(web_auth_check(users, &good), WEB_AUTH_OK);
    web_auth_counts(&hashed, &kept);
    EXPECT_EQ(hashed - hashed0, 1u) << "the second check is answered from the kept success";
    EXPECT_EQ(kept - kept0, 1u);
    EXPECT_EQ(web_auth_check(users, &wrong), WEB_AUTH_WRONG);
    EXPECT_EQ(web_auth_check(users, &wrong), WEB_AUTH_WRONG);
    EXPECT_EQ(web_auth_check(users, &nobody), WEB_AUTH_WRONG);
    web_auth_counts(&hashed, &kept);
    // One for the first good check, two for the repeated wrong password and one for the unknown
    // user make 4.
    EXPECT_EQ(hashed - hashed0, 4u) << "failures are never kept; an unknown user costs a bcrypt too";
    // Another hash for ann (a changed file): the kept success does not apply.
    std::vector<std::pair<std::string, std::string>> changed = {
        {"ann", "$2b$04$fql151cFXgAodPbCNatfMu85jHrcNB/N5SG.JH2hvCEmimarOIfuA"}};
    // The changed hash differs from HASH in its last character alone, so the same header must be
    // hashed again, taking the difference from 4 to 5, and then fail.
    EXPECT_EQ(web_auth_check(changed, &good), WEB_AUTH_WRONG);
    web_auth_counts(&hashed, &kept);
    EXPECT_EQ(hashed - hashed0, 5u);
}

}  // namespace
