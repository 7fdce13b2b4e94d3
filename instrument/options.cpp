// Option parsing. Pure; main thread.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into an InstrumentOptions in one pass over argv. parse_options takes an
// argument as a bare flag, as the mount point, or as an option whose value is the next argument;
// to_long, to_real and to_list parse the range-checked values. Options not given keep the struct's
// defaults. The first bad argument ends the pass with 1 and a message, and fields set before it
// stay changed.
const char OPTIONS_HELP[] =
    "usage: dosilink-instrument MOUNTPOINT [options]\n"
    "       dosilink-instrument --ask SOCKET LINE...  (send control lines, print the replies;\n"
    "       exit 0 when every reply is ok, 1 when one is not, 2 without a connection)\n"
    "Mounts a virtual dosimeter's drive (DATA.TXT, ZATA.TXT) on MOUNTPOINT and\n"
    "plays the firmware until SIGINT, SIGTERM or the control command quit.\n"
    "  --device-type N     instrument type 0..9 (default 0, the simulator)\n"
    "  --serial N          serial number (default 1001)\n"
    "  --firmware TEXT     firmware version, at most 40 printable characters, no comma\n"
    "  --produced D,M,Y    production date, the three values as sent (default 15,3,24)\n"
    "  --language 0|1      0 Russian, 1 English (default 1)\n"
    "  --mode 0..4         Scan, Gamma, Dose, Alpha, Beta (default 0)\n"
    "  --dose-rate X       ambient gamma field in uSv/h (default 0.12)\n"
    "  --seed N            seed of the counting noise (reproducible readings)\n"
    "  --step SECONDS      each \"2\" moves the model by SECONDS instead of real time\n"
    "                      (with --seed: the same readings for the same reads)\n"
    "  --refresh SECONDS   a read of DATA.TXT older than this gets a fresh block even\n"
    "                      without \"2\" (default 1; 0 off; off with --step)\n"
    "  --clock YY,MM,DD,hh,mm,ss  the instrument's clock at start (default: local time)\n"
    "  --log FILE          command log, one line per block written to ZATA.TXT\n"
    "  --control SOCKET    control socket for tests and demos (see below)\n"
    "  --allow-other       let other users use the drive (FUSE allow_other; as root,\n"
    "                      or with user_allow_other in /etc/fuse.conf)\n"
    "  --debug             FUSE debug output\n"
    "  --help              this text\n"
    "Readings: 50 counts/s per uSv/h; count rate averaged over up to 60 s, the window\n"
    "restarting when the field jumps; statistical error 100/sqrt(counts) percent.\n";

static bool to_long(const char* s, long lo, long hi, long& v) {
    if (!s || !*s) return false;
    char* end;
    // strtol sets errno on overflow but does not clear it on success, so an older error would make
    // a good number fail.
    errno = 0;
    // Base 10 is fixed so that "08" in a clock reads as 8; octal would stop at the 8.
    v = std::strtol(s, &end, 10);
    // The whole text must be used up: "12x" stops at the x and is refused.
    return *end == 0 && errno == 0 && v >= lo && v <= hi;
}
static bool to_real(const char* s, double lo, double hi, double& v) {
    if (!s || !*s) return false;
    char* end;
    errno = 0;
    v = std::strtod(s, &end);
    // NaN fails both comparisons, so the text "nan" is refused like a number out of range.
    return *end == 0 && errno == 0 && v >= lo && v <= hi;
}
static bool to_list(const char* s, int* out, int count, long lo, long hi) {
    std::string text = s ? s : "";
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        size_t comma = text.find(',', at);
        // The comma must be missing at the last part and only there: for three values "15,3" fails
        // at i = 1 and "15,3,24,1" at i = 2.
        if ((comma == std::string::npos) != (i == count - 1)) return false;
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        long v;
        if (!to_long(part.c_str(), lo, hi, v)) return false;
        out[i] = (int)v;
        at = comma + 1;
    }
    return true;
}

int parse_options(int argc, char** argv, InstrumentOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") { o.help = true; continue; }
        if (a == "--debug") { o.debug = true; continue; }
        if (a == "--allow-other") { o.allow_other = true; continue; }
        if (a.rfind("--", 0) != 0) {
            if (!o.mountpoint.empty()) { error = "more than one mount point"; return 1; }
            o.mountpoint = a;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Checked before the name is matched, so an unknown option at the very end is reported as
        // lacking a value.
        if (!v) { error = a + " needs a value"; return 1; }
        ++i;
        long n;
        double x;
        bool ok = true;
        if (a == "--device-type") { ok = to_long(v, 0, 9, n); o.device_type = (int)n; }
        else if (a == "--serial") { ok = to_long(v, 0, 999999999, n); o.serial = (int)n; }
        else if (a == "--firmware") {
            o.firmware = v;
            ok = o.firmware.size() <= 40;
            // A comma ends a value in the status block. The unsigned type makes bytes from 0x80 up
            // fail the upper bound instead of turning negative.
            for (unsigned char c : o.firmware) ok = ok && c >= 0x20 && c < 0x7f && c != ',';
        }
        else if (a == "--produced") ok = to_list(v, o.produced, 3, 0, 9999);
        else if (a == "--language") { ok = to_long(v, 0, 1, n); o.language = (int)n; }
        else if (a == "--mode") { ok = to_long(v, 0, 4, n); o.mode = (int)n; }
        else if (a == "--dose-rate") ok = to_real(v, 0, 1e7, o.dose_rate);
        else if (a == "--seed") {
            char* end;
            errno = 0;
            o.seed = std::strtoull(v, &end, 10);
            // strtoull takes empty text as 0 with end at the terminator, so *v has to refuse it.
            ok = *v && *end == 0 && errno == 0;
            // Tells "--seed 0" from no seed at all.
            o.seeded = true;
        }
        else if (a == "--step") { ok = to_real(v, 0, 86400, x); o.step = x; }
        else if (a == "--refresh") { ok = to_real(v, 0, 86400, x); o.refresh = x; }
        else if (a == "--clock") {
            // to_list has one range for all six values; 0..99 suits the year, and the others are
            // narrowed once the list has parsed.
            ok = to_list(v, o.clock, 6, 0, 99) && o.clock[1] >= 1 && o.clock[1] <= 12 && o.clock[2] >= 1 &&
                 o.clock[2] <= 31 && o.clock[3] <= 23 && o.clock[4] <= 59 && o.clock[5] <= 59;
            o.clock_given = true;
        }
        else if (a == "--log") o.log_path = v;
        else if (a == "--control") o.control_path = v;
        else { error = "unknown option " + a; return 1; }
        if (!ok) { error = "bad value for " + a + ": " + v; return 1; }
    }
    // Help needs no mount point, but bad options beside it are still errors.
    if (!o.help && o.mountpoint.empty()) { error = "no mount point"; return 1; }
    return 0;
}
