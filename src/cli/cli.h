// dosilink-cli: the subcommands' registration, one function per subcommand
// family, each defined in its own file of src/cli/. Main thread only.
#pragma once
#include <CLI/CLI.hpp>

// Exit codes shared by every subcommand.
constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILURE = 1;  // not a sound diary, no instrument, a file that cannot be had
constexpr int CLI_EXIT_USAGE = 2;    // bad arguments

// Each adds its subcommand(s) to app; the subcommand's callback stores its
// exit code in *exit_code.
void cli_add_diary(CLI::App& app, int* exit_code);
void cli_add_watch(CLI::App& app, int* exit_code);
