// dosilink-cli's entry: parses the command line with CLI11 and runs the one
// subcommand chosen. Usage errors are one line on stderr and exit code 2.
// Main thread only.
#include <cstdio>

#include "cli/cli.h"

int main(int argc, char** argv) {
    CLI::App app{"DosiLink companion: the local diary as data, and unattended logging", "dosilink-cli"};
    app.require_subcommand(1, 1);
    app.set_help_all_flag("--help-all", "every subcommand's help");
    int exit_code = CLI_EXIT_OK;
    cli_add_diary(app, &exit_code);
    cli_add_watch(app, &exit_code);
    // CLI11 reports through exceptions; none leaves this function.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "dosilink-cli: %s\n", e.what());
        return CLI_EXIT_USAGE;
    }
    return exit_code;
}
