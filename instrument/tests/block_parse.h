// Test helper: reads a status block the way the program's parser does
// (key letter, value up to the next comma; t/u/v three values) into a map.
#pragma once
#include <cstring>
#include <map>
#include <string>

struct ParsedBlock {
    std::map<char, std::string> values;  // t/u/v: "a,b,c"
    bool ended = false;                  // the end letter was met
};

inline ParsedBlock parse_block(const char* block) {
    static const char keys[] = "ABCDFGLMOPQRSTUVWXYabcdefgklpqstuvxy";
    ParsedBlock out;
    int p = 0;
    auto value = [&]() {
        std::string v;
        while (p < 512 && block[p] != ',') v += block[p++];
        ++p;
        return v;
    };
    while (p < 512) {
        char k = block[p++];
        if (k == 'Z') { out.ended = true; break; }
        if (k == 0 || !std::strchr(keys, k)) continue;
        std::string v = value();
        if (k == 't' || k == 'u' || k == 'v') {
            v += "," + value();
            v += "," + value();
        }
        out.values[k] = v;
    }
    return out;
}
