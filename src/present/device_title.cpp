// The instrument's description for the caption and the diary. Pure.
#include "present/device_title.h"

#include <cstdio>
#include <cstring>

#include "link/device_status.h"
#include "present/text_table.h"

namespace {

// Appends to a fixed buffer, dropping whatever does not fit.
struct Appender {
    char* out;
    int size;
    int length;
    void add(const char* text) {
        while (*text && length + 1 < size) out[length++] = *text++;
        out[length] = 0;
    }
};

// Name row of each device type; -1 for the types without a name.
int device_name_row(int32_t device_type) {
    switch (device_type) {
    case 0: return TXT_DEVICE_TYPE_0;
    case 1: return TXT_DEVICE_TYPE_1;
    case 2: return TXT_DEVICE_TYPE_2;
    case 3: return TXT_DEVICE_TYPE_3;
    case 4: return TXT_DEVICE_TYPE_4;
    case 5: return TXT_DEVICE_TYPE_5;
    case 6: return TXT_DEVICE_TYPE_6;
    case 8: return TXT_DEVICE_TYPE_8;
    case 9: return TXT_DEVICE_TYPE_9;
    default: return -1;
    }
}

}  // namespace

void format_device_title(const DeviceStatus& status, int language, char* out, int out_size) {
    if (out_size <= 0) return;
    Appender a{out, out_size, 0};
    out[0] = 0;
    int name = device_name_row(status.device_type);
    if (name >= 0) a.add(lookup_text_in(static_cast<TextId>(name), language));
    a.add(lookup_text_in(TXT_TITLE_NUMBER, language));
    char number[64];
    if (status.device_type == 5 || status.device_type == 9) {
        TextId prefix = status.device_type == 5 ? TXT_SERIAL_PREFIX_5 : TXT_SERIAL_PREFIX_9;
        std::snprintf(number, sizeof number, "%s %d", lookup_text_in(prefix, language),
                      static_cast<int>(status.serial_number));
    } else {
        std::snprintf(number, sizeof number, "%d", static_cast<int>(status.serial_number));
    }
    a.add(number);
    a.add(lookup_text_in(TXT_TITLE_PRODUCED, language));
    char produced[48];
    std::snprintf(produced, sizeof produced, "%02d/%02d/%02d",
                  static_cast<int>(status.production_date[2]),
                  static_cast<int>(status.production_date[1]),
                  static_cast<int>(status.production_date[0]));
    a.add(produced);
    a.add(lookup_text_in(TXT_TITLE_FIRMWARE, language));
    // The firmware text is at most FIELD_TEXT_MAX bytes and terminated by the
    // parser; bound the read anyway.
    char firmware[FIELD_TEXT_MAX + 1];
    std::memcpy(firmware, status.firmware_version, FIELD_TEXT_MAX);
    firmware[FIELD_TEXT_MAX] = 0;
    a.add(firmware);
}
