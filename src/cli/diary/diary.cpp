// `dosilink-cli diary`: the family of subcommands on the local diary, one
// registration line each; every subcommand lives in its own file.
// Main thread only.
#include "cli/cli.h"

void cli_add_diary(CLI::App& app, int* exit_code) {
    CLI::App* diary = app.add_subcommand("diary", "the local diary as data: csv, plot, report, check, repair; sample writes one to try them on");
    diary->require_subcommand(1, 1);
    cli_add_diary_csv(*diary, exit_code);
    cli_add_diary_plot(*diary, exit_code);
    cli_add_diary_report(*diary, exit_code);
    cli_add_diary_check(*diary, exit_code);
    cli_add_diary_repair(*diary, exit_code);
    cli_add_diary_sample(*diary, exit_code);
}
