// The status-block parser and the classic-locale number conversions.
// parse_status_block runs on the poller thread inside a poll cycle and holds
// status_lock for the whole block; the conversions are pure (any thread).
//
// The block is read as the instrument's firmware writes it: a key letter,
// its value text up to a comma, and "Z" where a key is expected ends it.
// Nothing here may read outside the 512 bytes, whatever they hold.
#include "link/status_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int LAST_BYTE = STATUS_BLOCK_SIZE - 1;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decides the direction of a conversion that fell outside double's range:
// true when the number is huge, false when it is tiny. s is at the first
// byte of the digits.
bool number_is_huge(const char* s) {
    long magnitude = 0;  // decimal exponent of the leading non-zero digit, roughly
    bool nonzero_seen = false;
    for (; is_digit(*s); ++s) {
        if (*s != '0') nonzero_seen = true;
        if (nonzero_seen) ++magnitude;
    }
    if (*s == '.') {
        for (++s; is_digit(*s); ++s) {
            if (nonzero_seen) continue;
            if (*s != '0') nonzero_seen = true;
            else --magnitude;
        }
    }
    if (*s == 'e' || *s == 'E') {
        ++s;
        bool negative = false;
        if (*s == '+' || *s == '-') negative = *s++ == '-';
        long exponent = 0;
        for (; is_digit(*s); ++s)
            if (exponent < 100000) exponent = exponent * 10 + (*s - '0');
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

double real_field(StatusParser* parser) { return classic_atof(read_field_value(parser)); }
int32_t integer_field(StatusParser* parser) { return classic_atoi(read_field_value(parser)); }

}  // namespace

double classic_atof(const char* text) {
    const char* s = text;
    while (is_blank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    // Only decimal numbers: no hexadecimal, no "inf" or "nan" words. from_chars
    // would take a second sign and those words, so they are turned away here.
    if (!is_digit(*s) && !(*s == '.' && is_digit(s[1]))) return 0.0;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(s, s + std::strlen(s), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) value = number_is_huge(s) ? HUGE_VAL : 0.0;
    else if (r.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

int32_t classic_atoi(const char* text) {
    const char* s = text;
    while (is_blank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    // Accumulate one past INT32_MAX at most, so -2147483648 still fits.
    constexpr int64_t cap = int64_t(INT32_MAX) + 1;
    int64_t magnitude = 0;
    for (; is_digit(*s); ++s) {
        magnitude = magnitude * 10 + (*s - '0');
        if (magnitude > cap) magnitude = cap;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

const char* read_field_value(StatusParser* parser) {
    int p = parser->parse_position;
    int n = 0;
    if (p > LAST_BYTE) {
        // The block is used up (its last byte was the key, or an earlier
        // value of a three-value field ran to the end).
        parser->parse_position = p + 1;
    } else {
        const uint8_t* block = parser->block;
        for (;;) {
            uint8_t b = block[p];
            if (b == ',') {
                ++p;
                break;
            }
            parser->field_text[n++] = char(b);
            if (p == LAST_BYTE) {
                p = LAST_BYTE + 2;
                break;
            }
            ++p;
            if (n == FIELD_TEXT_MAX) {
                // The firmware's field buffer is full: the next byte is
                // swallowed whatever it is, and reading resumes after it.
                ++p;
                break;
            }
        }
        parser->parse_position = p;
    }
    parser->field_text[n] = '\0';
    return parser->field_text;
}

bool parse_status_block(const uint8_t* block) {
    StatusParser parser;
    parser.block = block;
    parser.parse_position = 0;
    parser.field_text[0] = '\0';
    DeviceStatus& d = device_status;
    std::lock_guard<std::mutex> hold(status_lock);
    while (parser.parse_position <= LAST_BYTE) {
        uint8_t key = block[parser.parse_position++];
        StatusParser* r = &parser;
        switch (key) {
        case 'Z': return true;
        case 'A': d.alpha_threshold = real_field(r); break;
        case 'B': d.beta_threshold = real_field(r); break;
        case 'C': d.gamma_threshold = real_field(r); break;
        case 'D': d.dose_threshold = real_field(r); break;
        case 'F': d.alpha_background_factor = real_field(r); break;
        case 'G': d.beta_background_factor = real_field(r); break;
        case 'L': d.raw_L = integer_field(r); break;
        case 'M': d.serial_number = integer_field(r); break;
        case 'O': d.raw_O = integer_field(r); break;
        case 'P': d.background_breakpoint = real_field(r); break;
        case 'Q': d.language = integer_field(r); break;
        case 'R': d.device_diary_period = integer_field(r); break;
        case 'S': d.mode = integer_field(r); break;
        case 'T': d.background_slope = real_field(r); break;
        case 'U': d.background_c0 = real_field(r); break;
        case 'V': d.background_c1 = real_field(r); break;
        case 'W': d.background_c2 = real_field(r); break;
        case 'X': d.background_c3 = real_field(r); break;
        case 'Y': {
            // The whole text up to its first zero byte; the field holds 40.
            const char* text = read_field_value(r);
            std::memcpy(d.firmware_version, text, std::strlen(text) + 1);
            break;
        }
        case 'a': d.dose_time = real_field(r); break;
        case 'b': d.dose = real_field(r); break;
        case 'c': d.count_rate = real_field(r); break;
        case 'd': d.dose_rate = real_field(r); break;
        case 'e': d.beta_flux = real_field(r); break;
        case 'f': d.alpha_flux = real_field(r); break;
        case 'g': d.stat_error = real_field(r); break;
        case 'k': d.device_diary_count = integer_field(r); break;
        case 'l': d.raw_l = integer_field(r); break;
        case 'p': d.scan_threshold = real_field(r); break;
        case 'q': d.raw_q = integer_field(r); break;
        case 's': d.background_rate = real_field(r); break;
        case 't':
            d.clock_hour = integer_field(r);
            d.clock_minute = integer_field(r);
            d.clock_second = integer_field(r);
            break;
        case 'u':
            d.date_year = integer_field(r);
            d.date_month = integer_field(r);
            d.date_day = integer_field(r);
            break;
        case 'v':
            d.production_date[0] = integer_field(r);
            d.production_date[1] = integer_field(r);
            d.production_date[2] = integer_field(r);
            break;
        case 'x': d.raw_x = real_field(r); break;
        case 'y': d.device_type = integer_field(r); break;
        default: break;  // not a key: skipped byte by byte
        }
    }
    return false;
}
