// The live page's files (page/), built into the program by page/embed.cmake
// as byte arrays. Constant; any thread.
#pragma once
#include <cstddef>

struct LiveAsset {
    const char* type;  // Content-Type
    const unsigned char* data;
    size_t size;
};

extern const LiveAsset live_page_html;    // /
extern const LiveAsset live_page_script;  // /app.js
extern const LiveAsset live_page_style;   // /style.css
extern const LiveAsset live_page_icon;    // /favicon.ico, an SVG
