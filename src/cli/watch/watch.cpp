// dosilink-cli watch: logging without a window, on the session the window
// runs too. The options, and the front end's own loop: the session's tick,
// the diary choice, the printed lines, and what the window never does
// (looking for the instrument again after an unplug or when its exchange
// hangs).
// Main thread, except the diary's recorder thread (the diary's own locks);
// the HTTP server of --listen gets snapshots from here (live_feed), and the
// printed lines go out through writer threads of their own (watch_print).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/cli_usage.h"
#include "diary/diary_csv.h"
#include "platform/discover.h"
#include "cli/watch/live_feed.h"
#include "cli/watch/metrics.h"
#include "cli/watch/watch_csv.h"
#include "cli/watch/watch_duration.h"
#include "cli/watch/watch_options.h"
#include "cli/watch/watch_output.h"
#include "cli/watch/watch_print.h"
#include "platform/watch_signals.h"
#include "cli/watch/watch_state.h"
#include "cli/watch/web_access.h"
#include "diary/diary.h"
#include "diary/diary_format.h"
#include "diary/diary_scan.h"
#include "link/device_status.h"
#include "link/drive_link.h"
#include "platform/diary_io.h"
#include "session/connection.h"
#include "present/device_title.h"
#include "session/refresh.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int LOOK_AGAIN_MS = 1000;  // while the instrument is away
// At the end, printed lines still queued wait this long for a reader that
// takes none (and this long in all): then they count as dropped.
constexpr int PRINT_STALL_MS = 1000;
constexpr int PRINT_END_MS = 3000;

enum LinkState { SEARCHING, CONNECTED, LOST };

struct Run {
    const WatchOptions* options;
    char letter;                 // --drive as a letter (Windows)
    std::string root;            // --drive as a folder
    bool named;                  // --drive given
    LinkState state;
    intptr_t csv = plat::NO_DIARY_FILE;
    uint64_t csv_write_errors;   // lines the CSV did not take
    WatchFailure csv_failure;    // the same, for /api/status
    int line_number;             // CSV/JSON record numbers of this run
    Clock::time_point next_print;
    bool diary_ever_opened;
    std::thread recorder;
    uint64_t polls, lost_connections;
    double start_time;           // Unix seconds, for /metrics
};

// Queued once watch_print runs: a stderr nobody reads holds up nothing.
void print_err(const std::string& line) { watch_print_line(PRINT_STDERR, line); }

std::string now_text() {
    plat::LocalTime t;
    plat::local_time(&t);
    return watch_time_text(t);
}

int read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    std::ifstream& f = *static_cast<std::ifstream*>(ctx);
    f.clear();
    f.seekg(static_cast<std::streamoff>(offset));
    f.read(static_cast<char*>(buf), static_cast<std::streamsize>(len));
    return f && static_cast<size_t>(f.gcount()) == len ? 0 : 1;
}

// A file that is there, not empty and not a diary, or another program's
// diary, is refused before the instrument is even looked for; the diary's
// own rules decide the rest once it is. 0 fine (absent, empty or a diary).
int precheck_diary(const std::string& path) {
    // A folder, or a file in a folder that is not there, could never be had:
    // said now rather than after the instrument has been found.
    std::error_code error;
    std::filesystem::path p(path);
    std::filesystem::path parent = p.parent_path();
    if (std::filesystem::is_directory(p, error) ||
        (!std::filesystem::exists(p, error) && !parent.empty() && !std::filesystem::is_directory(parent, error))) {
        print_err("dosilink-cli: " + path + ": " + diary_refusal_text(DIARY_CANNOT_OPEN, LANGUAGE_ENGLISH) + "\n");
        return 1;
    }
    // A FIFO or a device would hold the read below for ever.
    std::filesystem::file_status st = std::filesystem::status(p, error);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        print_err("dosilink-cli: " + path + ": not a regular file\n");
        return 1;
    }
    if (plat::diary_io_in_use(path.c_str())) {
        print_err("dosilink-cli: " + path + ": " + diary_refusal_text(DIARY_IN_USE, LANGUAGE_ENGLISH) + "\n");
        return 1;
    }
    std::ifstream f(p, std::ios::binary);
    uint64_t size = std::filesystem::file_size(p, error);
    if (!f || error) return 0;  // the diary's own open says what is wrong
    // Read in blocks through the diary's own scan: a diary of any size is
    // judged without holding it in memory.
    DiaryScanResult scan;
    int failed = diary_scan(read_at, &f, size, &scan);
    if (failed || scan.verdict == DIARY_SCAN_EMPTY || scan.verdict == DIARY_SCAN_DIARY) return 0;
    print_err("dosilink-cli: " + path + ": " + diary_refusal_text(DIARY_NOT_A_DIARY, LANGUAGE_ENGLISH) + "\n");
    return 1;
}

// Appends to a CSV of watch's or diary csv's columns; a new or empty file
// gets the header. Anything else is refused, untouched. 0 opened.
int open_csv(Run& run, const std::string& path) {
    switch (watch_csv_open(path.c_str(), &run.csv)) {
    case WATCH_CSV_OPENED: return 0;
    case WATCH_CSV_NOT_REGULAR: print_err("dosilink-cli: " + path + ": not a regular file\n"); break;
    case WATCH_CSV_CANNOT_OPEN: print_err("dosilink-cli: " + path + ": cannot open the file for appending\n"); break;
    case WATCH_CSV_OTHER_COLUMNS:
        print_err("dosilink-cli: " + path + ": not a CSV file of these columns (its first line differs)\n");
        break;
    case WATCH_CSV_CANNOT_WRITE: print_err("dosilink-cli: " + path + ": cannot write to the file\n"); break;
    }
    return 1;
}

// The metrics, the status and a history point for --listen (nothing without it).
void update_metrics(Run& run) {
    MetricsSnapshot m = watch_metrics_of(watch_state.sample, run.state == CONNECTED, run.polls,
                                         run.lost_connections, watch_state.diary_records_written.load());
    m.have_diary_file_records = run.diary_ever_opened;
    m.diary_file_records = static_cast<uint64_t>(watch_state.diary_records.load());
    m.start_time = run.start_time;
    m.writes_diary = !run.options->diary.empty();
    m.writes_csv = run.csv != plat::NO_DIARY_FILE;
    m.diary_write_errors = watch_state.diary_write_errors.load();
    m.csv_write_errors = run.csv_write_errors;
    {
        std::lock_guard<std::mutex> hold(watch_state.failure_lock);
        m.failures[WATCH_OUT_DIARY] = watch_state.diary_failure;
    }
    m.failures[WATCH_OUT_CSV] = run.csv_failure;
    m.failures[WATCH_OUT_STDOUT] = watch_print_failure(PRINT_STDOUT);
    m.failures[WATCH_OUT_STDERR] = watch_print_failure(PRINT_STDERR);
    live_feed_publish(watch_state.sample, run.state == CONNECTED, run.polls > 0, m);
}

// The current sample on stdout (text or JSON) and into the CSV.
void print_sample(Run& run) {
    const WatchOptions& o = *run.options;
    DiaryKeptRecord record;
    bool have_record = false;
    bool csv = run.csv != plat::NO_DIARY_FILE;
    if (o.json || csv) have_record = watch_record_of(watch_state.sample, ++run.line_number, &record) == 0;
    std::string line = o.json ? watch_json_line(watch_state.sample, have_record ? &record.record : nullptr)
                              : watch_text_line(watch_state.sample);
    watch_print_line(PRINT_STDOUT, line);
    if (csv && have_record) {
        if (int error = watch_csv_append(run.csv, cli_csv_line(record.record))) {
            ++run.csv_write_errors;
            watch_failure_note(&run.csv_failure, std::strerror(error), watch_failure_now());
            print_err("csv: cannot write record " + std::string(record.record.number) + ": " + std::strerror(error) +
                      "\n");
        } else {
            watch_failure_cleared(&run.csv_failure);
        }
    }
}

// After a refresh: the counters, the metrics, and a line when one is due.
void after_refresh(Run& run, bool first) {
    ++run.polls;
    auto now = Clock::now();
    const double every = run.options->every;
    if (first || every == 0 || now >= run.next_print) {
        print_sample(run);
        // Lines keep to their own schedule (every `every` seconds on
        // average, whatever the ticks' phase); a little slack for the
        // timer's jitter, and a fresh start after a gap of a whole step.
        auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(every));
        auto slack = std::chrono::milliseconds(100);
        if (first || now - run.next_print > step) run.next_print = now - slack;
        run.next_print += step;
    }
    update_metrics(run);
}

// One round of looking: every candidate until one answers. 0 connected.
int connect_once(Run& run, bool say_why) {
    // A poller let go inside a stuck exchange still owns the status buffer.
    if (poller_running()) return 1;
    std::vector<std::string> roots;
    if (run.named) roots.push_back(run.root);
    else roots = discover_candidates();
    for (const std::string& root : roots) {
        // Discovered roots were checked as they were found; a named one is checked here.
        const char* why = run.named && !run.letter && !root.empty() ? discover_refusal(root) : nullptr;
        if (why) {
            if (say_why) print_err("dosilink-cli: " + root + ": no instrument there (" + why + ")\n");
            continue;
        }
        if (link_name_drive(run.letter, root.c_str()) != 0) {
            if (say_why) print_err("dosilink-cli: " + root + ": the path is too long\n");
            continue;
        }
        watch_state.connection_ended = false;
        if (start_connection() == 0) return 0;
        // A start that found a drive but no answer may have left a poller.
        end_connection(1);
        if (poller_running()) return 1;
    }
    return 1;
}

// A connection has started: the diary (chosen at the first, its description
// brought up to date at every later one), then the first refresh.
// 0 fine; 1 the diary was refused at the first connection.
int on_connected(Run& run) {
    const WatchOptions& o = *run.options;
    run.state = CONNECTED;
    if (!o.diary.empty()) {
        char description[DEVICE_TITLE_SIZE];
        format_device_title(device_status, corrected_language(device_status.language), description,
                            sizeof description);
        DiaryOpenResult result = diary_open_chosen(o.diary.c_str(), description);
        if (result != DIARY_OPENED) {
            print_err("dosilink-cli: " + o.diary + ": " + diary_refusal_text(result, LANGUAGE_ENGLISH) + "\n");
            if (!run.diary_ever_opened) return 1;
            if (result == DIARY_CANNOT_WRITE) {  // its description row
                ++watch_state.diary_write_errors;
                std::lock_guard<std::mutex> hold(watch_state.failure_lock);
                watch_failure_note(&watch_state.diary_failure, diary_refusal_text(result, LANGUAGE_ENGLISH),
                                   watch_failure_now());
            }
            // The diary open so far stays open and goes on.
        } else {
            std::lock_guard<std::mutex> hold(diary_lock);
            watch_state.diary_records = diary_file.record_count;
        }
        if (!run.diary_ever_opened && result == DIARY_OPENED) {
            run.diary_ever_opened = true;
            run.recorder = std::thread(recorder_main);
        }
        set_record_period_on(o.period > 0);
    }
    refresh_screen();
    after_refresh(run, true);
    return 0;
}

// why: "" after a failed poll, " (not answering)" after a hanging one.
void on_lost(Run& run, const char* why) {
    run.state = LOST;
    ++run.lost_connections;
    // Records of a reading nobody takes any more would repeat the last one.
    if (!run.options->diary.empty()) set_record_period_on(false);
    print_err("instrument lost at " + now_text() + why + "\n");
    update_metrics(run);
}

}  // namespace

int watch_check(WatchOptions* options) {
    const WatchOptions& o = *options;
    // The options' texts were checked as they were parsed (see the checks below).
    if (!o.every_text.empty() && watch_parse_every(o.every_text.c_str(), &options->every) != 0) return CLI_EXIT_USAGE;
    char letter;
    std::string root;
    if (!o.drive.empty() && discover_parse_drive(o.drive.c_str(), &letter, &root) != 0) return CLI_EXIT_USAGE;
    double for_seconds = 0;
    if (!o.for_text.empty() && watch_parse_duration(o.for_text.c_str(), &for_seconds) != 0) return CLI_EXIT_USAGE;
    std::string listen_address;
    int listen_port = 0;
    const bool listen_named = !o.listen.empty();
    const std::string& listen = listen_named ? o.listen : o.metrics;
    if (listen_named && !o.metrics.empty() && o.metrics != o.listen) {
        print_err("watch: --metrics is another name for --listen: give one address. See dosilink-cli watch --help\n");
        return CLI_EXIT_USAGE;
    }
    if (!listen.empty() && metrics_parse_listen(listen.c_str(), &listen_address, &listen_port) != 0) return CLI_EXIT_USAGE;
    if (!o.web_config.empty() && listen.empty()) {
        print_err("watch: --web-config needs --listen. See dosilink-cli watch --help\n");
        return CLI_EXIT_USAGE;
    }
    // Never served without the protection the file asks for.
    if (web_access_load(o.web_config) != 0) return CLI_EXIT_USAGE;
    if (!o.diary.empty() && precheck_diary(o.diary) != 0) return CLI_EXIT_FAILURE;
    return 0;
}

int watch_run(const WatchOptions& o) {
    Run run{};
    run.options = &o;
    run.named = !o.drive.empty();
    if (run.named && discover_parse_drive(o.drive.c_str(), &run.letter, &run.root) != 0) return CLI_EXIT_USAGE;
    double for_seconds = 0;
    if (!o.for_text.empty() && watch_parse_duration(o.for_text.c_str(), &for_seconds) != 0) return CLI_EXIT_USAGE;
    std::string listen_address;
    int listen_port = 0;
    const bool listen_named = !o.listen.empty();
    const std::string& listen = listen_named ? o.listen : o.metrics;
    const char* listen_option = listen_named ? "--listen" : "--metrics";
    if (!listen.empty() && metrics_parse_listen(listen.c_str(), &listen_address, &listen_port) != 0) return CLI_EXIT_USAGE;

    auto started = Clock::now();
    run.start_time = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto deadline = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(for_seconds));
    watch_state.period_seconds = o.period;

    watch_signals_install();  // before the first thread
    watch_print_start();
    if (!listen.empty()) {
        if (live_feed_start(listen_address.c_str(), listen_port, listen_option, o.allow_hosts) != 0) {
            watch_print_stop(PRINT_STALL_MS, PRINT_END_MS);
            return CLI_EXIT_FAILURE;
        }
        update_metrics(run);
    }
    if (!o.csv.empty() && open_csv(run, o.csv) != 0) {
        live_feed_stop();
        watch_print_stop(PRINT_STALL_MS, PRINT_END_MS);
        return CLI_EXIT_FAILURE;
    }

    int exit_code = CLI_EXIT_OK;
    run.state = SEARCHING;
    if (connect_once(run, true) != 0) {
        if (!o.wait) {
            // The system's own words first, then what there is to try.
            print_err(run.named ? "No connected device. Try --wait to wait for one.\n"
                                : "No connected device. Try --drive FOLDER for a drive not found by itself, "
                                  "or --wait to wait for one.\n");
            exit_code = CLI_EXIT_FAILURE;
        } else {
            print_err("waiting for the instrument\n");
        }
    } else if (on_connected(run) != 0) {
        end_connection(0);
        run.state = SEARCHING;
        exit_code = CLI_EXIT_FAILURE;
    }

    auto next = Clock::now() +
                std::chrono::milliseconds(run.state == CONNECTED ? REFRESH_TICK_MS : LOOK_AGAIN_MS);
    while (exit_code == CLI_EXIT_OK) {
        auto now = Clock::now();
        auto until = next;
        if (for_seconds > 0 && deadline < until) until = deadline;
        // Rounded up: a wait cut to 0 ms would spin through the last millisecond.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (watch_signals_wait(left > 0 ? static_cast<int>(left) : 0)) break;
        now = Clock::now();
        if (for_seconds > 0 && now >= deadline) break;
        if (now < next) continue;
        if (run.state == CONNECTED) {
            next += std::chrono::milliseconds(REFRESH_TICK_MS);
            if (next < now) next = now + std::chrono::milliseconds(REFRESH_TICK_MS);
            watch_state.refreshed = false;
            on_refresh_tick();
            if (watch_state.connection_ended) {
                on_lost(run, "");
                next = Clock::now() + std::chrono::milliseconds(LOOK_AGAIN_MS);
            } else if (poll_not_answering()) {
                // Said before the end, which waits for the stuck poller a
                // while and then lets it go; looking again waits until it
                // has returned.
                on_lost(run, " (not answering)");
                end_connection(1);
                next = Clock::now() + std::chrono::milliseconds(LOOK_AGAIN_MS);
            } else if (watch_state.refreshed) {
                after_refresh(run, false);
            }
        } else {
            if (connect_once(run, false) == 0) {
                bool back = run.state == LOST;
                if (back) print_err("instrument back at " + now_text() + "\n");
                if (on_connected(run) != 0) {
                    end_connection(0);
                    run.state = SEARCHING;
                    exit_code = CLI_EXIT_FAILURE;
                    break;
                }
                next = Clock::now() + std::chrono::milliseconds(REFRESH_TICK_MS);
            } else {
                next = Clock::now() + std::chrono::milliseconds(LOOK_AGAIN_MS);
            }
        }
    }

    // The window's close: the diary first (an append under way finishes),
    // then the connection's end with its exit commands. None while lost.
    if (run.diary_ever_opened) {
        set_record_period_on(false);
        close_diary();
        diary_stop_recorder();
        run.recorder.join();
    }
    if (run.state == CONNECTED) end_connection(0);
    live_feed_stop();
    if (run.csv != plat::NO_DIARY_FILE) watch_csv_close(run.csv);
    // The station has ended: only now may the printed lines be waited for, a while.
    watch_print_stop(PRINT_STALL_MS, PRINT_END_MS);
    watch_signals_done();
    // A record that could not be written is a run that did not do its job.
    if (exit_code == CLI_EXIT_OK && (watch_state.diary_write_errors.load() != 0 || run.csv_write_errors != 0))
        exit_code = CLI_EXIT_FAILURE;
    return exit_code;
}

// Checks of watch's options, as CLI11 parses them: what does not pass is
// told in the option's words, "--every: 'abc' is not a number of seconds
// (0 to 31536000)".
static CLI::Validator text_check(int (*ok)(const std::string&), const char* what) {
    std::string words = what;
    return CLI::Validator(
        [ok, words](std::string& text) -> std::string { return ok(text) == 0 ? "" : "'" + text + "' is not " + words; },
        "");
}

static int every_ok(const std::string& text) {
    double seconds;
    return watch_parse_every(text.c_str(), &seconds);
}

static int duration_ok(const std::string& text) {
    double seconds;
    return watch_parse_duration(text.c_str(), &seconds);
}

static int drive_ok(const std::string& text) {
    char letter;
    std::string root;
    return discover_parse_drive(text.c_str(), &letter, &root);
}

// Checks and writes the name as the server compares it (lower case, no brackets).
static CLI::Validator host_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::string host;
            if (metrics_parse_host(text.c_str(), &host) != 0)
                return "'" + text + "' is not a host name or address (station.example, 192.0.2.7, [2001:db8::7])";
            text = host;
            return "";
        },
        "");
}

static int listen_ok(const std::string& text) {
    std::string address;
    int port;
    return metrics_parse_listen(text.c_str(), &address, &port);
}

// --listen and --metrics, told by the part that is wrong. The host is an
// address, never a name looked up: the station serves exactly where it is
// told ("localhost" may be 127.0.0.1, ::1 or both, and a name may lead
// anywhere), and the address it prints is the one given.
static CLI::Validator listen_check() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (listen_ok(text) == 0) return "";
            const std::string whole = "'" + text + "' is not ADDRESS:PORT (127.0.0.1:9731, [::1]:9731)";
            size_t colon = text.rfind(':');
            if (colon == std::string::npos) return whole;
            std::string host = text.substr(0, colon), port = text.substr(colon + 1);
            bool host_ok = listen_ok(host + ":1") == 0, port_ok = listen_ok("127.0.0.1:" + port) == 0;
            if (host_ok == port_ok) return whole;
            if (!host_ok) {
                bool name = host.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
                                std::string::npos && host.find(':') == std::string::npos;
                if (name)
                    return "'" + text + "': the host is to be an IP address, not a name (127.0.0.1, [::1], 0.0.0.0)";
                if (host.find(':') != std::string::npos && host[0] != '[')
                    return "'" + text + "': an IPv6 address goes in brackets ([::1]:9731)";
                return "'" + text + "': '" + host + "' is not an IP address (127.0.0.1, [::1], 0.0.0.0)";
            }
            return "'" + text + "': the port is to be a number from 1 to 65535";
        },
        "");
}

void watch_add_options(CLI::App* watch, WatchOptions* options) {
    watch->add_option("--drive", options->drive,
                      "the instrument's mount point (Linux) or drive letter (Windows); default: look for it")
        ->type_name("FOLDER")
        ->check(text_check(drive_ok, "a mount point or a drive letter"));
    watch->add_flag("--wait", options->wait, "wait for an instrument instead of ending when there is none");
    // Read by watch_parse_every rather than by CLI11, whose range check lets NaN through.
    watch->add_option("--every", options->every_text, "seconds between printed lines (0: every poll; default 10)")
        ->type_name("SECONDS")
        ->check(text_check(every_ok, "a number of seconds (0 to 31536000)"));
    watch->add_option("--diary", options->diary, "the local diary to append to (made when missing)")
        ->type_name("FILE");
    watch->add_option("--period", options->period,
                      "seconds between the diary's periodic records (0: crossings only; default 60)")
        ->type_name("SECONDS")
        ->check(cli_number_check("a number of seconds", 0, 86400.0 * 365, true));
    watch->add_flag("--json", options->json, "one JSON object per line instead of text");
    watch->add_option("--csv", options->csv, "a CSV file to append the printed records to")->type_name("FILE");
    watch->add_option("--listen", options->listen,
                      "serve the live page, its API and /metrics on ADDRESS:PORT (e.g. 127.0.0.1:9731)")
        ->type_name("ADDRESS:PORT")
        ->check(listen_check());
    watch->add_option("--metrics", options->metrics, "another name for --listen")
        ->type_name("ADDRESS:PORT")->check(listen_check());
    watch->add_option("--allow-host", options->allow_hosts,
                      "a name the server may also be reached by (repeatable; by default only its address, "
                      "and localhost on a loopback address)")
        ->type_name("HOST")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->transform(host_check());
    watch->add_option("--web-config", options->web_config,
                      "TLS, client certificates and passwords for --listen, in the web configuration file format of "
                      "Prometheus' exporters (Linux build)");
    watch->add_option("--for", options->for_text, "end after this long: 90, 90s, 15m, 2h, 1d")
        ->type_name("DURATION")
        ->check(text_check(duration_ok, "a duration (a positive number, then s, m, h or d; at most 31 years)"));
}

int (*watch_service_entry)(const std::string& name, WatchOptions* options) = nullptr;

std::vector<std::string> watch_args(const WatchOptions& o) {
    std::vector<std::string> args;
    auto add = [&args](const char* name, const std::string& value) {
        if (value.empty()) return;
        args.push_back(name);
        args.push_back(value);
    };
    add("--drive", o.drive);
    if (o.wait) args.push_back("--wait");
    add("--every", o.every_text);
    add("--diary", o.diary);
    add("--period", std::to_string(o.period));
    if (o.json) args.push_back("--json");
    add("--csv", o.csv);
    add("--listen", o.listen.empty() ? o.metrics : o.listen);
    for (const std::string& host : o.allow_hosts) add("--allow-host", host);
    add("--web-config", o.web_config);
    add("--for", o.for_text);
    return args;
}

void cli_add_watch(CLI::App& app, int* exit_code) {
    auto options = std::make_shared<WatchOptions>();
    CLI::App* watch =
        app.add_subcommand("watch", "log the instrument without a window; reconnects after an unplug");
    watch_add_options(watch, options.get());
    // The service's own command line: not for people, so not in the help.
    watch->add_option("--service", options->service, "")->group("");
    watch->callback([options, exit_code] {
        if (!options->service.empty()) {
            if (!watch_service_entry) {
                print_err("watch: --service: a Windows service's option\n");
                *exit_code = CLI_EXIT_USAGE;
                return;
            }
            *exit_code = watch_service_entry(options->service, options.get());
            return;
        }
        if (int failed = watch_check(options.get())) {
            *exit_code = failed;
            return;
        }
        *exit_code = watch_run(*options);
    });
}
