// `dosilink-cli service install|remove|status`: the options (watch's own,
// parsed and checked by watch's code), the service's defaults and its
// command line; the service manager's calls are platform/'s.
// Main thread only.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/service/service.h"
#include "cli/service/service_command_line.h"
#include "cli/watch/watch_options.h"
#include "platform/discover.h"
#include "platform/service_manager.h"

namespace {

constexpr const char* DEFAULT_NAME = "DosiLinkWatch";
// Loopback: unless install is given another address, the page answers this machine alone.
constexpr const char* DEFAULT_LISTEN = "127.0.0.1:9731";

// Filled by the parser before install() runs. An empty account means none was given, which
// account_of turns into LocalService.
struct ServiceOptions {
    std::string name = DEFAULT_NAME;
    std::string account;
    WatchOptions watch;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// The built-in accounts a service runs as without a password; an account
// of a person's needs one, which services.msc asks for.
int account_of(const std::string& given, std::string* account) {
    // Names are compared in ASCII lower case, whatever the locale, so "LOCALSERVICE" and
    // "LocalService" are one account. On a refusal *account is left untouched.
    std::string a;
    for (char c : given) a += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Empty means two things here: an empty given text picks LocalService, while an empty *account
    // going out stands for LocalSystem.
    if (a.empty() || a == "localservice" || a == "nt authority\\localservice") *account = "NT AUTHORITY\\LocalService";
    else if (a == "networkservice" || a == "nt authority\\networkservice") *account = "NT AUTHORITY\\NetworkService";
    else if (a == "localsystem") *account = "";
    else return 1;
    return 0;
}

// Made absolute against the current folder, then cleaned of "." and ".." by text alone, so the
// file need not exist yet: "logs\..\d.html" in C:\w gives C:\w\d.html. On an error the path comes
// back as given.
std::string absolute_path(const std::string& path) {
    std::error_code error;
    std::filesystem::path p = std::filesystem::absolute(path, error);
    return error ? path : p.lexically_normal().string();
}

int install(ServiceOptions& s) {
    std::string account;
    // Judged before the installer's rights, so a mistyped account is a usage error for whoever
    // runs the command, and nothing has been touched yet.
    if (account_of(s.account, &account) != 0) {
        say("service install: --account: '" + s.account +
            "' is not LocalService, NetworkService or LocalSystem (an account with a password is set in "
            "services.msc). See dosilink-cli service install --help");
        return CLI_EXIT_USAGE;
    }
    if (service_may_install("service install") != 0) return CLI_EXIT_FAILURE;
    WatchOptions& o = s.watch;
    // The service never ends for want of an instrument at boot.
    o.wait = true;
    if (o.diary.empty()) {
        std::string folder = service_data_folder();
        std::error_code error;
        // An existing folder is no error, and the error_code form keeps a file system failure from
        // throwing out of the callback.
        std::filesystem::create_directories(folder, error);
        o.diary = folder + "\\diary.html";
    }
    // The service starts in another folder: every path is stored whole.
    o.diary = absolute_path(o.diary);
    if (!o.csv.empty()) o.csv = absolute_path(o.csv);
    if (!o.web_config.empty()) o.web_config = absolute_path(o.web_config);
    char letter = 0;
    std::string root;
    // Only a folder is made absolute. A drive letter such as "G:" sets letter and is stored as
    // typed, since it means the same from any current folder.
    if (!o.drive.empty() && discover_parse_drive(o.drive.c_str(), &letter, &root) == 0 && !letter)
        o.drive = absolute_path(o.drive);
    // The default address is used only when neither a page nor a metrics address was named, so
    // naming just one opens no second port unasked.
    if (o.listen.empty() && o.metrics.empty()) o.listen = DEFAULT_LISTEN;
    // Checked after the defaults and absolute paths are in, so the check sees the values that will
    // be stored. service_main checks them again at each start.
    if (int failed = watch_check(&o)) return failed;

    // The words the service manager will start the program with: --service NAME leads watch into
    // service_run, and the options follow in the form watch parses them from.
    std::vector<std::string> argv = {service_exe_path(), "watch", "--service", s.name};
    for (const std::string& a : watch_args(o)) argv.push_back(a);
    ServiceSetup setup;
    setup.name = s.name;
    // The default name shows as "DosiLink watch"; a service named Lab shows as "DosiLink watch
    // (Lab)", so several can be told apart.
    setup.display_name = s.name == DEFAULT_NAME ? "DosiLink watch" : "DosiLink watch (" + s.name + ")";
    setup.description = "Logs the DosiLink instrument into its diary (" + o.diary +
                       ") and serves its live page and metrics; restarted after a failure.";
    setup.account = account;
    setup.exe_path = argv[0];
    // argv is never empty here, so a refusal can only mean a quote in the program's path.
    if (service_command_line(argv, &setup.command_line) != 0) {
        say("service install: " + argv[0] + ": a path with a quote cannot be a service's program");
        return CLI_EXIT_FAILURE;
    }
    // The first step that creates a service: each return above leaves none behind, at most the
    // diary's new folder.
    if (int failed = service_register(setup)) return failed;
    std::printf("installed %s: %s\n", s.name.c_str(), setup.command_line.c_str());
    std::printf("start it with: net start %s (it starts by itself at boot)\n", s.name.c_str());
    return CLI_EXIT_OK;
}

// A service's name as the service manager takes it.
std::string name_check(std::string& text) {
    // An empty answer tells CLI11 the text is accepted; anything else is the error it prints. The
    // name also becomes part of the log file's name in log_path(), where a slash would point into
    // another folder.
    if (text.empty() || text.size() > 256 || text.find_first_of("/\\ \"") != std::string::npos)
        return "'" + text + "' is not a service name (1 to 256 characters, no space, slash or quote)";
    return "";
}

}  // namespace

void cli_add_service(CLI::App& app, int* exit_code) {
    CLI::App* service = app.add_subcommand("service", "Windows: run watch as a service (install, remove, status)");
    if (service_supported()) watch_service_entry = service_run;
    else {
        // Takes whatever words follow, so "service install --name x" gets the message below and
        // not a parse error about unknown options.
        service->prefix_command();
        service->allow_extras();
        service->callback([exit_code] {
            say("service: a Windows command (dosilink-cli.exe); on Linux run watch under systemd, see the README");
            *exit_code = CLI_EXIT_USAGE;
        });
        return;
    }
    service->require_subcommand(1, 1);
    // The parser writes into this object after this function has returned. The callback's copy of
    // the pointer keeps it alive until then, so capturing a plain reference would leave the
    // options dangling.
    auto s = std::make_shared<ServiceOptions>();
    CLI::App* install_cmd = service->add_subcommand(
        "install", "register watch with these options as a service started at boot (administrator)");
    install_cmd->add_option("--name", s->name, "the service's name (default DosiLinkWatch)")->check(CLI::Validator(name_check, ""));
    install_cmd->add_option("--account", s->account, "LocalService (default), NetworkService or LocalSystem");
    watch_add_options(install_cmd, &s->watch);
    install_cmd->callback([s, exit_code] { *exit_code = install(*s); });

    // Remove and status can share one name because exactly one subcommand is accepted per run.
    auto name = std::make_shared<std::string>(DEFAULT_NAME);
    CLI::App* remove_cmd = service->add_subcommand("remove", "stop the service and remove it (administrator)");
    remove_cmd->add_option("--name", *name, "the service's name (default DosiLinkWatch)")->check(CLI::Validator(name_check, ""));
    remove_cmd->callback([name, exit_code] { *exit_code = service_unregister(*name); });
    CLI::App* status_cmd = service->add_subcommand("status", "what the service manager says of the service");
    status_cmd->add_option("--name", *name, "the service's name (default DosiLinkWatch)")->check(CLI::Validator(name_check, ""));
    status_cmd->callback([name, exit_code] { *exit_code = service_tell_status(*name); });
}
