// dosilink-cli's entry: parses the command line with CLI11 and runs the one
// subcommand chosen. Usage errors are one line on stderr, in the words of
// the command and the option concerned, and exit code 2. Main thread only.
#include <cstdio>

#include "cli/cli.h"
#include "cli/cli_usage.h"

int main(int argc, char** argv) {
    CLI::App app{"DosiLink companion: the local diary as data, and unattended logging", "dosilink-cli"};
    app.require_subcommand(1, 1);
    app.set_help_all_flag("--help-all", "every subcommand's help");
    int exit_code = CLI_EXIT_OK;
    cli_add_diary(app, &exit_code);
    cli_add_watch(app, &exit_code);
    cli_add_service(app, &exit_code);
    cli_usage_setup(app);
    if (cli_usage_check_commands(app, argc, argv) != 0) return CLI_EXIT_USAGE;
    // CLI11 reports through exceptions; none leaves this function.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return CLI_EXIT_OK;
    } catch (const CLI::ParseError& e) {
        cli_usage_tell(app, e);
        return CLI_EXIT_USAGE;
    }
    return exit_code;
}
