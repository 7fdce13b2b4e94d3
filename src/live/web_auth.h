// Basic authentication of watch's HTTP server: the Authorization header
// decoded (pure, fuzzed), and a password checked against the web
// configuration's bcrypt hash with the system's crypt_r, a success kept
// so that a page's event stream and a scrape every 15 s do not pay bcrypt
// each time. The server's thread only (the cache is its own).
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The longest user name or password looked at; longer is refused unread
// (bcrypt reads 72 bytes of a password at most anyway).
constexpr size_t WEB_AUTH_FIELD_LIMIT = 1024;

// "Basic BASE64(user:password)", the scheme's name in any case, spaces
// around. 0 decoded into *user and *password; 1 not Basic, not base64, no
// ':', a field over the limit, or a user name that is not UTF-8 (or holds
// a control character).
int web_auth_decode(std::string_view header, std::string* user, std::string* password);

enum WebAuthVerdict { WEB_AUTH_OK, WEB_AUTH_MISSING, WEB_AUTH_MALFORMED, WEB_AUTH_WRONG };

// The verdict for a request's Authorization header (absent: nullptr)
// against users (name, bcrypt hash). An unknown user costs a bcrypt too,
// so that the time taken does not tell which names exist.
WebAuthVerdict web_auth_check(const std::vector<std::pair<std::string, std::string>>& users,
                              const std::string_view* header);
// Forgets every kept success (a new file).
void web_auth_forget();
// Checks made with bcrypt, and answered from the kept successes (for the
// benchmark and the tests).
void web_auth_counts(unsigned long long* hashed, unsigned long long* kept);
