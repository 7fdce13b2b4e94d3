// Windows-side tests talking to the virtual instrument: its control socket
// through the bench's file relay on E:, and its command log on E:.
// Test threads only.
#pragma once
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// One control line through the relay; the reply, or "" after 10 s.
inline std::string relay_control(const std::string& line) {
    DeleteFileA("E:\\relay\\reply");
    {
        std::ofstream out("E:\\relay\\request.tmp", std::ios::binary | std::ios::trunc);
        out << line << "\n";
    }
    // The relay takes a request only once it is whole: write, then rename.
    if (!MoveFileExA("E:\\relay\\request.tmp", "E:\\relay\\request", MOVEFILE_REPLACE_EXISTING)) return "";
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in("E:\\relay\\reply", std::ios::binary);
        std::string reply;
        if (in && std::getline(in, reply)) {
            in.close();
            DeleteFileA("E:\\relay\\reply");
            if (!reply.empty() && reply.back() == '\r') reply.pop_back();
            return reply;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// The instrument's command log, one entry per line.
inline std::vector<std::string> relay_log_lines() {
    std::vector<std::string> lines;
    std::ifstream in("E:\\commands.log", std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}
