// The --metrics listen address: "ADDRESS:PORT" with a numeric IPv4 address
// or a bracketed IPv6 one; numeric addresses as bytes; the names of
// --allow-host. Pure; any thread.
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
// readers take it for octal. out: the four bytes, or null.
bool parse_ipv4(const char* s, size_t n, uint8_t* out) {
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
        if (out) out[part] = static_cast<uint8_t>(value);
    }
    return i == n;
}

int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// RFC 4291 text: up to eight groups of 1..4 hex digits, at most one "::",
// optionally ending in a dotted IPv4 address that counts as two groups.
// Zone indexes ("%eth0") are not taken. out: the sixteen bytes, or null.
bool parse_ipv6(const char* s, size_t n, uint8_t* out) {
    uint16_t groups[8] = {};
    int count = 0;
    int gap_at = -1;  // groups before the "::"
    size_t i = 0;
    if (n >= 2 && s[0] == ':' && s[1] == ':') {
        gap_at = 0;
        i = 2;
    } else if (n >= 1 && s[0] == ':') {
        return false;
    }
    while (i < n) {
        size_t start = i;
        unsigned value = 0;
        while (i < n && is_hex(s[i]) && i - start < 5) value = value * 16 + static_cast<unsigned>(hex_digit(s[i++]));
        if (i < n && s[i] == '.') {
            // The dotted tail: from the group's start to the end.
            uint8_t v4[4];
            if (count > 6 || !parse_ipv4(s + start, n - start, v4)) return false;
            groups[count++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
            groups[count++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
            i = n;
            break;
        }
        size_t len = i - start;
        if (len == 0 || len > 4 || count == 8) return false;
        groups[count++] = static_cast<uint16_t>(value);
        if (i == n) break;
        if (s[i] != ':') return false;
        i++;
        if (i < n && s[i] == ':') {
            if (gap_at >= 0) return false;
            gap_at = count;
            i++;
        } else if (i == n) {
            return false;  // a single trailing colon
        }
    }
    if (gap_at >= 0 ? count > 7 : count != 8) return false;
    if (out) {
        // The groups after the gap go to the end; the gap is zeros.
        uint16_t full[8] = {};
        int tail = gap_at >= 0 ? count - gap_at : 0;
        for (int g = 0; g < count - tail; g++) full[g] = groups[g];
        for (int g = 0; g < tail; g++) full[8 - tail + g] = groups[count - tail + g];
        for (int g = 0; g < 8; g++) {
            out[2 * g] = static_cast<uint8_t>(full[g] >> 8);
            out[2 * g + 1] = static_cast<uint8_t>(full[g] & 0xff);
        }
    }
    return true;
}

bool valid_ipv4(const char* s, size_t n) { return parse_ipv4(s, n, nullptr); }
bool valid_ipv6(const char* s, size_t n) { return parse_ipv6(s, n, nullptr); }

// A host name of RFC 1123: dot-separated labels of 1..63 letters, digits
// and hyphens, neither first nor last a hyphen, 253 characters at most.
// All digits and dots is an address (or a malformed one), never a name.
bool valid_name(const char* s, size_t n) {
    if (n == 0 || n > 253) return false;
    size_t label = 0;
    bool letter = false;
    for (size_t i = 0; i <= n; i++) {
        char c = i < n ? s[i] : '.';
        if (c == '.') {
            if (label == 0 || s[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alpha && !is_digit(c) && c != '-') return false;
        if (label == 0 && c == '-') return false;
        if (++label > 63) return false;
        letter = letter || alpha || c == '-';
    }
    return letter;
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

int metrics_parse_address(std::string_view text, uint8_t* bytes, size_t* size) {
    if (parse_ipv4(text.data(), text.size(), bytes)) {
        *size = 4;
        return 0;
    }
    if (parse_ipv6(text.data(), text.size(), bytes)) {
        *size = 16;
        return 0;
    }
    return 1;
}

int metrics_parse_host(const char* text, std::string* host) {
    if (!text) return 1;
    std::string_view t(text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        t = t.substr(1, t.size() - 2);
        if (!valid_ipv6(t.data(), t.size())) return 1;
    } else if (!valid_ipv4(t.data(), t.size()) && !valid_ipv6(t.data(), t.size()) &&
               !valid_name(t.data(), t.size())) {
        return 1;
    }
    host->assign(t);
    for (char& c : *host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return 0;
}
