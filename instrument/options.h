// Command-line options of dosilink-instrument. Pure parsing; main thread.
#pragma once
#include <cstdint>
#include <string>

struct InstrumentOptions {
    std::string mountpoint;
    int device_type = 0;
    int serial = 1001;
    std::string firmware = "1.07";
    int produced[3] = {15, 3, 24};
    int language = 1;
    int mode = 0;
    double dose_rate = 0.12;
    bool seeded = false;
    uint64_t seed = 0;
    std::string log_path;
    std::string control_path;
    double step = 0;          // 0: real time
    double refresh = -1;      // -1: 1 s in real time, off with --step
    bool clock_given = false;
    int clock[6] = {0, 0, 0, 0, 0, 0};  // YY,MM,DD,hh,mm,ss
    bool debug = false;
    bool allow_other = false;  // other users (a service's own) may use the drive
    bool help = false;
};

// 0 on success; 1 with a message in `error`.
int parse_options(int argc, char** argv, InstrumentOptions& o, std::string& error);

extern const char OPTIONS_HELP[];
