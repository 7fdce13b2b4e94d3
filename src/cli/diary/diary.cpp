// `dosilink-cli diary`: the family of subcommands on the local diary, one
// registration line each; every subcommand lives in its own file.
// Main thread only.
#include <string>

#include "cli/cli.h"

// Builds the `diary` command and hangs its subcommands under it, then gives them their help
// footers. Each registration call gets the new `diary` node as its parent and the caller's
// exit_code pointer, which is only handed on here, not read or set. The footers come last because
// they are attached by walking the subcommands already registered.
void cli_add_diary(CLI::App& app, int* exit_code) {
    CLI::App* diary = app.add_subcommand("diary", "the local diary as data: csv, plot, report, check, repair; sample writes one to try them on");
    // Exactly one subcommand per run: a bare `diary` is a parse error instead of a silent success.
    diary->require_subcommand(1, 1);
    diary->footer(
        "Exit codes, the same for every diary command:\n"
        "  0  everything was read (numbering that skips or dates that go back do not count;\n"
        "     check tells them, and returns 3)\n"
        "  1  refused, nothing written: no diary, or one the program refuses (empty, cut short,\n"
        "     no footer, a footer cut or changed, text after it), with check's reason;\n"
        "     repair mends what it can\n"
        "  2  bad usage, also an output that is the diary itself\n"
        "  3  written, but parts of the diary that could not be read were left out: each on\n"
        "     stderr with its byte offset, their number on the chart and the report\n"
        "check: 0 sound, 1 refused, 3 read with findings. repair: 0 a copy the program accepts\n"
        "written, 1 no diary to mend.");
    cli_add_diary_csv(*diary, exit_code);
    cli_add_diary_plot(*diary, exit_code);
    cli_add_diary_report(*diary, exit_code);
    cli_add_diary_check(*diary, exit_code);
    cli_add_diary_repair(*diary, exit_code);
    cli_add_diary_sample(*diary, exit_code);
    // The filter that accepts everything matters: without one, CLI11 lists just the subcommands
    // parsed from the command line, and none are at this point.
    for (CLI::App* sub : diary->get_subcommands([](CLI::App*) { return true; })) {
        const std::string& name = sub->get_name();
        // Matched by exact name, so a renamed subcommand silently loses its footer. check needs
        // its own text: dates that go back give 3 here, yet 0 from csv.
        if (name == "check")
            sub->footer("Exit codes: 0 sound, 1 refused, 2 bad usage, 3 read with findings; "
                        "see dosilink-cli diary --help");
        else if (name == "repair")
            sub->footer("Exit codes: 0 a copy the program accepts written, 1 no diary to mend "
                        "(nothing written), 2 bad usage; see dosilink-cli diary --help");
        else if (name == "csv" || name == "plot" || name == "report")
            sub->footer("Exit codes: 0 read, 1 refused (nothing written), 2 bad usage, 3 written "
                        "with parts left out; see dosilink-cli diary --help");
        else if (name == "sample")
            sub->footer("Exit codes: 0 written, 1 refused (nothing written), 2 bad usage");
    }
}
