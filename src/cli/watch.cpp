// Placeholder for unattended logging (watch).
#include "cli/cli.h"

void cli_add_watch(CLI::App& app, int* exit_code) {
    (void)exit_code;
    app.add_subcommand("watch", "log the instrument without a window; reconnects after an unplug");
}
