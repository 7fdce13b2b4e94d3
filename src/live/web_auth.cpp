// Basic authentication: decoding and the bcrypt check through libxcrypt's
// crypt_r. The server's thread only.
#include "live/web_auth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "present/cp1251_utf8.h"

namespace {

// Successes kept: a digest of user, password and the hash they matched,
// so a changed password or a changed file never finds an old entry.
constexpr size_t KEPT_MAX = 64;
constexpr size_t DIGEST_SIZE = 32;  // SHA-256

// A ring of digests: the first count slots are filled, and next is the slot written by the next
// success. Once all 64 are filled, the 65th success overwrites slot 0, the oldest.
struct AuthCache {
    unsigned char kept[KEPT_MAX][DIGEST_SIZE];
    size_t count = 0, next = 0;
    unsigned long long hashed = 0, answered = 0;
};
AuthCache cache;

// An unknown user is checked against this (cost 10, the same as the
// README's htpasswd line), so both cost one bcrypt.
constexpr const char* DUMMY_HASH = "$2b$10$dfzHDV9mL.0/ohbafqLlPuNMUDxWsYmR5lazngmx6HNOQcEdfVMDe";

// The six-bit value of a base64 character, so 'a' gives 26, or -1 for anything else. '=' also
// gives -1; base64_decode handles it first where padding is allowed.
int b64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict decoding: whole groups of four, with no spaces or line breaks inside. "YTpi" has the
// values 24, 19, 41 and 34, which join into 24 bits and split into the three bytes "a:b". Empty
// input decodes to an empty string.
int base64_decode(std::string_view in, std::string* out) {
    if (in.size() % 4 != 0) return 1;
    out->clear();
    for (size_t i = 0; i < in.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; k++) {
            unsigned char c = static_cast<unsigned char>(in[i + k]);
            // '=' counts as padding only in the last two places of the last group; elsewhere it
            // falls through to b64_value and is refused.
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                v[k] = 0;
                pad++;
            } else {
                if (pad) return 1;  // data after padding
                v[k] = b64_value(c);
                if (v[k] < 0) return 1;
            }
        }
        unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out->push_back(static_cast<char>(n >> 16));
        // Each '=' takes one byte off the group: "YTo=" has one and gives the two bytes "a:".
        if (pad < 2) out->push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) out->push_back(static_cast<char>(n & 0xff));
    }
    return 0;
}

bool utf8_name(std::string_view s) {
    for (char ch : s) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return utf8_valid(s);
}

void digest_of(const std::string& user, const std::string& password, const std::string& hash,
               unsigned char out[DIGEST_SIZE]) {
    // Lengths first: no two different triples run together the same way.
    std::string all;
    // With its length in front, user "ab" with password "c" differs from user "a" with password
    // "bc". The lengths are in the machine's own byte order, which is enough because the digests
    // are kept only in this process's memory.
    for (const std::string* part : {&user, &password, &hash}) {
        size_t n = part->size();
        all.append(reinterpret_cast<const char*>(&n), sizeof n);
        all += *part;
    }
    EVP_Digest(all.data(), all.size(), out, nullptr, EVP_sha256(), nullptr);
    // The joined text holds the password, so it is overwritten before its memory is released.
    OPENSSL_cleanse(all.data(), all.size());
}

bool bcrypt_matches(const std::string& password, const char* hash) {
    auto data = std::make_unique<crypt_data>();  // about 32 KB: not on the stack
    std::memset(data.get(), 0, sizeof *data);
    // crypt_r takes the salt and the cost from hash itself, so the right password makes the very
    // same string again.
    const char* made = crypt_r(password.c_str(), hash, data.get());
    cache.hashed++;
    size_t n = std::strlen(hash);
    // A failure of crypt_r shows as null or as a string starting with '*'. Equal lengths are
    // required before CRYPTO_memcmp reads n bytes from both.
    if (!made || made[0] == '*' || std::strlen(made) != n) return false;
    return CRYPTO_memcmp(made, hash, n) == 0;
}

}  // namespace

// Writes *user and *password only when every check has passed; on 1 they are as the caller left
// them.
int web_auth_decode(std::string_view header, std::string* user, std::string* password) {
    size_t i = 0;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) i++;
    // Six characters are the scheme and one separator, which makes the substr and the look at
    // header[i] after the scheme stay inside the header.
    if (header.size() - i < 6) return 1;
    std::string_view scheme = header.substr(i, 5);
    const char* basic = "basic";
    for (size_t k = 0; k < 5; k++) {
        char c = scheme[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != basic[k]) return 1;
    }
    i += 5;
    if (header[i] != ' ' && header[i] != '\t') return 1;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) i++;
    size_t end = header.size();
    while (end > i && (header[end - 1] == ' ' || header[end - 1] == '\t')) end--;
    std::string_view encoded = header.substr(i, end - i);
    // Bounds the work before decoding. Two full fields and the colon are 2049 bytes, or 2732
    // characters of base64, and 4 more are allowed, so the limit is 2736. The exact limit for each
    // field is checked after decoding.
    if (encoded.size() > (2 * WEB_AUTH_FIELD_LIMIT + 1) * 4 / 3 + 4) return 1;
    std::string decoded;
    if (base64_decode(encoded, &decoded) != 0) return 1;
    // The first colon separates, so "a:b:c" is user "a" with password "b:c". An empty password is
    // let through, an empty user name is not.
    size_t colon = decoded.find(':');
    if (colon == std::string::npos) return 1;
    std::string_view u(decoded.data(), colon);
    std::string_view p(decoded.data() + colon + 1, decoded.size() - colon - 1);
    if (u.empty() || u.size() > WEB_AUTH_FIELD_LIMIT || p.size() > WEB_AUTH_FIELD_LIMIT) return 1;
    if (!utf8_name(u)) return 1;
    if (p.find('\0') != std::string_view::npos) return 1;  // crypt_r reads up to a NUL
    user->assign(u);
    password->assign(p);
    return 0;
}

WebAuthVerdict web_auth_check(const std::vector<std::pair<std::string, std::string>>& users,
                              const std::string_view* header) {
    if (!header) return WEB_AUTH_MISSING;
    std::string user, password;
    if (web_auth_decode(*header, &user, &password) != 0) return WEB_AUTH_MALFORMED;
    const std::string* hash = nullptr;
    // Goes through the whole list without stopping at a match; if a name stood there twice, the
    // later hash would count.
    for (const auto& u : users)
        if (u.first.size() == user.size() && CRYPTO_memcmp(u.first.data(), user.data(), user.size()) == 0)
            hash = &u.second;
    if (!hash) {
        // The result is dropped on purpose: even a password that matched DUMMY_HASH must not let
        // an unknown user in.
        bcrypt_matches(password, DUMMY_HASH);
        return WEB_AUTH_WRONG;
    }
    unsigned char d[DIGEST_SIZE];
    digest_of(user, password, *hash, d);
    bool kept = false;
    for (size_t k = 0; k < cache.count; k++)
        if (CRYPTO_memcmp(cache.kept[k], d, sizeof d) == 0) kept = true;
    if (kept) {
        cache.answered++;
        return WEB_AUTH_OK;
    }
    if (!bcrypt_matches(password, hash->c_str())) return WEB_AUTH_WRONG;  // a failure is never kept
    std::memcpy(cache.kept[cache.next], d, sizeof d);
    cache.next = (cache.next + 1) % KEPT_MAX;
    if (cache.count < KEPT_MAX) cache.count++;
    return WEB_AUTH_OK;
}

// Empties the ring but leaves hashed and answered running, so web_auth_counts gives totals across
// reloads.
void web_auth_forget() {
    std::memset(cache.kept, 0, sizeof cache.kept);
    cache.count = 0;
    cache.next = 0;
}

void web_auth_counts(unsigned long long* hashed, unsigned long long* kept) {
    *hashed = cache.hashed;
    *kept = cache.answered;
}
