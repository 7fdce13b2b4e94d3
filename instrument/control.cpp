// Control protocol of the bench socket (--control PATH, a Unix stream socket).
//
// One command per line (LF, an optional CR before it is dropped); one reply
// line per command, "ok" or "ok ..." on success, "error <reason>" otherwise.
// Several clients may be connected at once; commands are executed one at a
// time, between file operations on the drive. TEXT arguments take the
// escapes \r \n \t \0 \\ \xHH. Commands:
//
//   set KEY VALUE    every following block carries VALUE (verbatim text, at
//                    most 40 bytes) for status key KEY, until unset; t/u/v
//                    take their three values with commas, e.g. set t 23,59,58
//   unset KEY        back to the model's value; "unset all" clears every key
//   field USV_PER_H  ambient gamma field (0 to 1e7); the readings follow it
//   alpha FLUX       true alpha surface flux, 1/(min*cm^2) (default 0)
//   beta FLUX        true beta surface flux (default 0)
//   unplug           every lookup/open of DATA.TXT and ZATA.TXT fails (ENOENT,
//                    EIO on I/O through handles opened before) as on a removed drive
//   plug             the files are back
//   size N           DATA.TXT reports N bytes (0 to 1048576; 512 is normal)
//   noend on|off     blocks without the end letter Z
//   block TEXT       serve exactly TEXT (at most 512 bytes), zero-filled, now
//                    and as every following block, until unblock
//   unblock          back to the model's blocks
//   command TEXT     act on the command TEXT as if its block had been written
//                    to ZATA.TXT ("command u24,12,22\r"), without logging it:
//                    "ok" when the firmware took it, "error ignored" if not
//   fresh            serve a fresh block now, as "2" does (not logged)
//   advance SECONDS  move the model's time on (clock, dose, diary) and serve a
//                    fresh block
//   status           "ok A=20.00 B=50.00 ... y=0": the fields the next block
//                    carries, in block order, spaces in values as \x20
//   info             "ok plugged=1 size=512 noend=0 block=0 field=0.12 alpha=0
//                    beta=0 commands=N status=M" (N logged blocks, M "2"s)
//   log [FROM]       "ok N LINE LINE ...": N the number of log lines, then the
//                    lines from index FROM (0-based, default 0) as in the log
//                    file, spaces inside a line as \x20
//   help             "ok" and the command names
//   quit             "ok", then the instrument unmounts and exits
//
// The current DATA.TXT is re-formatted at once after every command that
// changes what a block shows.
#include "control.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "commands.h"
#include "escape.h"
#include "firmware.h"

const char CONTROL_HELP[] =
    "Control socket (--control PATH): a Unix stream socket, one command per line,\n"
    "one reply line each (\"ok ...\" or \"error ...\"). TEXT takes \\r \\n \\t \\0 \\\\ \\xHH.\n"
    "  set KEY VALUE    force status key KEY to VALUE (<= 40 bytes) in every block\n"
    "  unset KEY|all    stop forcing\n"
    "  field USV_PER_H  ambient gamma field\n"
    "  alpha FLUX       true alpha flux;  beta FLUX  true beta flux\n"
    "  unplug | plug    remove / reinsert the drive's files\n"
    "  size N           DATA.TXT reports N bytes\n"
    "  noend on|off     blocks without the end letter Z\n"
    "  block TEXT       serve exactly TEXT as the status block; unblock to stop\n"
    "  command TEXT     act on a command text as a block would (not logged)\n"
    "  fresh            serve a fresh block now;  advance SECONDS  move time on\n"
    "  status           ok A=... B=... y=...  (the fields the next block carries)\n"
    "  info             ok plugged= size= noend= block= field= alpha= beta= commands= status=\n"
    "  log [FROM]       ok N LINE... (command log from line FROM, spaces as \\x20)\n"
    "  help | quit\n";

static bool real_arg(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return *end == 0 && errno == 0 && v == v;
}
static bool long_arg(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end;
    errno = 0;
    v = std::strtol(s.c_str(), &end, 10);
    return *end == 0 && errno == 0;
}
static std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

static std::string do_set(const std::string& key, const std::string& value) {
    if (key.size() != 1 || !status_key_valid(key[0])) return "error unknown key";
    std::string raw;
    if (unescape_text(value, raw) != 0) return "error bad escape";
    if (raw.size() > (size_t)FORCED_TEXT_MAX) return "error value longer than 40 bytes";
    if (raw.find('\0') != std::string::npos) return "error zero byte in value";
    StatusOverrides ov = firmware.ov;
    unsigned char k = (unsigned char)key[0];
    ov.forced[k] = true;
    std::strcpy(ov.forced_text[k], raw.c_str());
    // Keep room for the model's values to grow.
    char probe[STATUS_BLOCK_SIZE];
    if (format_status_block(firmware.in, ov, probe) > STATUS_BLOCK_SIZE - 60) return "error block would not fit";
    firmware.ov = ov;
    return "ok";
}

std::string control_execute(const std::string& line_in, double now, bool& quit) {
    std::string line = line_in;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string cmd, a, b;
    words >> cmd;
    // The rest of the line after "cmd " (for TEXT arguments that may hold anything).
    size_t rest_at = line.find(cmd) + cmd.size();
    std::string rest = rest_at < line.size() ? line.substr(rest_at + 1) : "";
    words >> a >> b;
    std::string extra;
    words >> extra;
    Firmware& f = firmware;
    std::string reply;

    if (cmd.empty()) return "error empty command";
    if (cmd == "set") {
        if (a.empty() || b.empty()) return "error usage: set KEY VALUE";
        if (!extra.empty()) return "error usage: set KEY VALUE (spaces as \\x20)";
        reply = do_set(a, b);
    } else if (cmd == "unset") {
        if (a == "all") {
            std::memset(f.ov.forced, 0, sizeof f.ov.forced);
        } else {
            if (a.size() != 1 || !status_key_valid(a[0])) return "error unknown key";
            f.ov.forced[(unsigned char)a[0]] = false;
        }
        reply = "ok";
    } else if (cmd == "field" || cmd == "alpha" || cmd == "beta") {
        double v;
        if (!real_arg(a, v) || v < 0 || v > FIELD_MAX) return "error usage: " + cmd + " VALUE (0 to 1e7)";
        if (cmd == "field") model_set_field(f.in, v);
        else if (cmd == "alpha") f.in.alpha_field = v;
        else f.in.beta_field = v;
        reply = "ok";
    } else if (cmd == "unplug" || cmd == "plug") {
        f.plugged = cmd == "plug";
        return "ok";
    } else if (cmd == "size") {
        long n;
        if (!long_arg(a, n) || n < 0 || n > 1048576) return "error usage: size N (0 to 1048576)";
        f.data_size = n;
        return "ok";
    } else if (cmd == "noend") {
        if (a != "on" && a != "off") return "error usage: noend on|off";
        f.ov.noend = a == "on";
        reply = "ok";
    } else if (cmd == "block") {
        std::string raw;
        if (rest.empty()) return "error usage: block TEXT";
        if (unescape_text(rest, raw) != 0) return "error bad escape";
        if (raw.size() > (size_t)STATUS_BLOCK_SIZE) return "error text longer than 512 bytes";
        f.block_on = true;
        f.block_text = raw;
        reply = "ok";
    } else if (cmd == "unblock") {
        f.block_on = false;
        reply = "ok";
    } else if (cmd == "command") {
        std::string raw;
        if (rest.empty()) return "error usage: command TEXT";
        if (unescape_text(rest, raw) != 0) return "error bad escape";
        CommandResult r = apply_command(f.in, raw);
        if (r == COMMAND_IGNORED) return "error ignored";
        if (r == COMMAND_STATUS) {
            firmware_fresh_block(now);
            return "ok";
        }
        reply = "ok";
    } else if (cmd == "fresh") {
        firmware_fresh_block(now);
        return "ok";
    } else if (cmd == "advance") {
        double v;
        if (!real_arg(a, v) || v < 0 || v > 1e9) return "error usage: advance SECONDS";
        model_advance(f.in, v);
        f.last_render = now;
        firmware_render();
        return "ok";
    } else if (cmd == "status") {
        return "ok " + format_status_line(f.in, f.ov);
    } else if (cmd == "info") {
        return "ok plugged=" + std::to_string(f.plugged) + " size=" + std::to_string(f.data_size) +
               " noend=" + std::to_string(f.ov.noend) + " block=" + std::to_string(f.block_on) +
               " field=" + num(f.in.field) + " alpha=" + num(f.in.alpha_field) + " beta=" + num(f.in.beta_field) +
               " commands=" + std::to_string(f.log.size()) + " status=" + std::to_string(f.status_commands);
    } else if (cmd == "log") {
        long from = 0;
        if (!a.empty() && (!long_arg(a, from) || from < 0)) return "error usage: log [FROM]";
        reply = "ok " + std::to_string(f.log.size());
        for (size_t i = (size_t)from; i < f.log.size(); ++i) {
            reply += ' ';
            for (char c : f.log[i]) {  // log lines hold no control bytes; only spaces need care
                if (c == ' ') reply += "\\x20";
                else reply += c;
            }
        }
        return reply;
    } else if (cmd == "help") {
        return "ok set unset field alpha beta unplug plug size noend block unblock command fresh advance status info log help quit";
    } else if (cmd == "quit") {
        quit = true;
        return "ok";
    } else {
        return "error unknown command " + escape_text(cmd, true);
    }
    firmware_render();
    return reply;
}
