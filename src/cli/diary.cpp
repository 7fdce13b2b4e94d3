// Placeholder for the diary subcommands (csv, plot, report, check, repair).
#include "cli/cli.h"

void cli_add_diary(CLI::App& app, int* exit_code) {
    (void)exit_code;
    app.add_subcommand("diary", "the local diary as data: csv, plot, report, check, repair");
}
