// dosilink-instrument: a virtual dosimeter on a FUSE drive. Main thread:
// sets the instrument up, mounts, runs the single-threaded FUSE loop (so the
// firmware sees the drive's operations strictly one after another) until
// SIGINT/SIGTERM/SIGHUP or "quit", then unmounts.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "control.h"
#include "control_client.h"
#include "control_socket.h"
#include "firmware.h"
#include "fs.h"
#include "options.h"

// Builds the whole firmware record before the drive is mounted or the socket thread started, so it
// takes no lock. Order matters: model_init lays down the defaults, the options then overwrite some
// of them, and the first block is rendered last from the finished state.
static void setup_firmware(const InstrumentOptions& o) {
    Firmware& f = firmware;
    // Without a given seed, the process id is mixed in so that two instruments started within the
    // same second still get different readings.
    uint64_t seed = o.seeded ? o.seed : ((uint64_t)time(nullptr) << 20) ^ (uint64_t)getpid();
    int c[6];
    if (o.clock_given) {
        std::memcpy(c, o.clock, sizeof c);
    } else {
        time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0: December 2024 arrives as 124 and 11 and
        // becomes 24 and 12.
        c[0] = local.tm_year % 100; c[1] = local.tm_mon + 1; c[2] = local.tm_mday;
        c[3] = local.tm_hour; c[4] = local.tm_min; c[5] = local.tm_sec;
    }
    model_init(f.in, seed, c[0], c[1], c[2], c[3] * 3600 + c[4] * 60 + c[5]);
    f.in.device_type = o.device_type;
    f.in.serial = o.serial;
    std::snprintf(f.in.firmware, sizeof f.in.firmware, "%s", o.firmware.c_str());
    std::memcpy(f.in.produced, o.produced, sizeof f.in.produced);
    f.in.language = o.language;
    f.in.mode = o.mode;
    // The field must be set before the warm-up, which fills the averaging windows from it.
    model_set_field(f.in, o.dose_rate);
    model_warm_up(f.in);
    std::memset(&f.ov, 0, sizeof f.ov);
    f.plugged = true;
    f.data_size = STATUS_BLOCK_SIZE;
    f.block_on = false;
    f.zata_exists = true;
    f.zata.assign(512, 0);
    f.log_fd = -1;
    f.step = o.step;
    // A negative refresh means the default: 1 second in real time, but 0 (no refresh on read) with
    // a fixed step, so that reads alone do not move the model.
    f.refresh = o.refresh >= 0 ? o.refresh : (o.step > 0 ? 0 : 1.0);
    f.status_commands = 0;
    f.last_advance = f.last_render = monotonic_now();
    firmware_render();
}

int main(int argc, char** argv) {
    // The client mode needs no drive. With "--ask SOCK status info", argc is 5, so two lines are
    // sent, starting at argv[3].
    if (argc >= 3 && std::strcmp(argv[1], "--ask") == 0) return control_ask(argv[2], argc - 3, argv + 3);
    InstrumentOptions o;
    std::string error;
    if (parse_options(argc, argv, o, error) != 0) {
        std::fprintf(stderr, "dosilink-instrument: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(OPTIONS_HELP, stdout);
        std::fputs(CONTROL_HELP, stdout);
        return 0;
    }
    // A missing mount point is made (one level), as a convenience for demos.
    if (access(o.mountpoint.c_str(), F_OK) != 0) mkdir(o.mountpoint.c_str(), 0755);
    setup_firmware(o);
    if (!o.log_path.empty()) {
        firmware.log_fd = open(o.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (firmware.log_fd < 0) {
            std::perror(("dosilink-instrument: " + o.log_path).c_str());
            return 1;
        }
    }

    std::vector<const char*> args = {argv[0], "-o", "auto_unmount,fsname=dosilink-instrument,subtype=dosilink"};
    if (o.allow_other) args.insert(args.end(), {"-o", "allow_other"});
    if (o.debug) args.push_back("-d");
    fuse_args fa = FUSE_ARGS_INIT((int)args.size(), const_cast<char**>(args.data()));
    fuse* fs = fuse_new(&fa, &instrument_fs_operations, sizeof instrument_fs_operations, nullptr);
    // Frees only what libfuse allocated while parsing; the vector keeps its own storage.
    fuse_opt_free_args(&fa);
    if (!fs) return 1;
    if (fuse_mount(fs, o.mountpoint.c_str()) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_session* se = fuse_get_session(fs);
    fuse_set_signal_handlers(se);

    int rc = 0;
    if (!o.control_path.empty()) {
        // The socket thread must never take the stop signals: they have to
        // interrupt the FUSE loop's read on this thread.
        sigset_t stop, old;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        sigaddset(&stop, SIGHUP);
        // A new thread inherits its creator's signal mask, so the signals are blocked just around
        // the start and the old mask is then restored here.
        pthread_sigmask(SIG_BLOCK, &stop, &old);
        rc = control_socket_start(o.control_path.c_str());
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (rc == 0) {
        // Printed once the mount and any socket are up, and flushed because a piped stdout would
        // hold the line back.
        std::printf("dosilink-instrument: ready on %s\n", o.mountpoint.c_str());
        std::fflush(stdout);
        // A stop by signal can return a positive number, so only negative results count as
        // failure.
        rc = fuse_loop(fs) < 0 ? 1 : 0;
    }
    // Also reached when no socket was asked for or its start failed.
    control_socket_stop();
    fuse_remove_signal_handlers(se);
    fuse_unmount(fs);
    fuse_destroy(fs);
    if (firmware.log_fd >= 0) close(firmware.log_fd);
    return rc;
}
