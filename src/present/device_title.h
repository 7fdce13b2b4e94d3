// The instrument's description: the window's caption, the description row
// of the local diary, watch's and `diary sample`'s description. Pure; any
// thread (the session keeps the one in force: session/refresh.h).
#pragma once

struct DeviceStatus;

constexpr int DEVICE_TITLE_SIZE = 100;  // 99 bytes of text and the terminator

// Builds the description of status in language (0 Russian, any other
// English) into out, out_size bytes with the terminator; a longer text is
// cut at out_size - 1 bytes. Windows-1251. Pure.
void format_device_title(const DeviceStatus& status, int language, char* out, int out_size);
