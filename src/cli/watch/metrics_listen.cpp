// The --metrics listen address: "ADDRESS:PORT" with a numeric IPv4 address
// or a bracketed IPv6 one. Pure; any thread.
//
// Only numeric addresses are taken, so the server binds exactly where it is
// told: a host name may stand for several addresses, or for a different one
// tomorrow.
#include <cstring>

#include "cli/watch/metrics.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Four decimal parts 0..255; a part with a leading zero is refused, as some
// readers take it for octal.
bool valid_ipv4(const char* s, size_t n) {
    size_t i = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (i >= n || s[i] != '.') return false;
            i++;
        }
        size_t start = i;
        int value = 0;
        while (i < n && is_digit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
        size_t len = i - start;
        if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
    }
    return i == n;
}

// RFC 4291 text: up to eight groups of 1..4 hex digits, at most one "::",
// optionally ending in a dotted IPv4 address that counts as two groups.
// Zone indexes ("%eth0") are not taken.
bool valid_ipv6(const char* s, size_t n) {
    int groups = 0;
    bool gap = false;
    size_t i = 0;
    if (n >= 2 && s[0] == ':' && s[1] == ':') {
        gap = true;
        i = 2;
        if (i == n) return true;
    } else if (n >= 1 && s[0] == ':') {
        return false;
    }
    while (i < n) {
        size_t start = i;
        while (i < n && is_hex(s[i]) && i - start < 5) i++;
        if (i < n && s[i] == '.') {
            // The dotted tail: from the group's start to the end.
            if (!valid_ipv4(s + start, n - start)) return false;
            groups += 2;
            i = n;
            break;
        }
        size_t len = i - start;
        if (len == 0 || len > 4) return false;
        groups++;
        if (i == n) break;
        if (s[i] != ':') return false;
        i++;
        if (i < n && s[i] == ':') {
            if (gap) return false;
            gap = true;
            i++;
            if (i == n) break;
        } else if (i == n) {
            return false;  // a single trailing colon
        }
    }
    return gap ? groups <= 7 : groups == 8;
}

}  // namespace

int metrics_parse_listen(const char* text, std::string* address, int* port) {
    if (!text) return 1;
    size_t n = std::strlen(text);
    const char* colon = std::strrchr(text, ':');
    if (!colon) return 1;
    const char* host = text;
    size_t host_len = static_cast<size_t>(colon - text);
    if (host_len >= 2 && host[0] == '[' && host[host_len - 1] == ']') {
        host++;
        host_len -= 2;
        if (!valid_ipv6(host, host_len)) return 1;
    } else if (!valid_ipv4(host, host_len)) {
        return 1;  // also an unbracketed IPv6 address, whose port cannot be told apart
    }
    const char* digits = colon + 1;
    size_t digits_len = n - static_cast<size_t>(digits - text);
    if (digits_len == 0 || digits_len > 5) return 1;
    int value = 0;
    for (size_t i = 0; i < digits_len; i++) {
        if (!is_digit(digits[i])) return 1;
        value = value * 10 + (digits[i] - '0');
    }
    if (value < 1 || value > 65535) return 1;
    address->assign(host, host_len);
    *port = value;
    return 0;
}
