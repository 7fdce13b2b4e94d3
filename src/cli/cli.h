// dosilink-cli: the subcommands' registration, one function per subcommand
// family: the diary's in cli/diary/, watch in cli/watch/. Main thread only.
#pragma once
#include <CLI/CLI.hpp>

// Exit codes shared by every subcommand.
constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILURE = 1;  // not a sound diary, no instrument, a file that cannot be had
constexpr int CLI_EXIT_USAGE = 2;    // bad arguments
constexpr int CLI_EXIT_PARTIAL = 3;  // written, but some rows of the diary could not be read

// Each adds its subcommand(s) to app; the subcommand's callback stores its
// exit code in *exit_code.
void cli_add_diary(CLI::App& app, int* exit_code);
void cli_add_watch(CLI::App& app, int* exit_code);
void cli_add_service(CLI::App& app, int* exit_code);  // service/service_cmd.cpp
// The diary's subcommands, each added to the `diary` subcommand by diary.cpp.
void cli_add_diary_csv(CLI::App& diary, int* exit_code);     // diary_csv_cmd.cpp
void cli_add_diary_check(CLI::App& diary, int* exit_code);   // diary_check.cpp
void cli_add_diary_repair(CLI::App& diary, int* exit_code);  // diary_repair.cpp
void cli_add_diary_plot(CLI::App& diary, int* exit_code);    // diary_plot.cpp
void cli_add_diary_report(CLI::App& diary, int* exit_code);  // diary_report.cpp
void cli_add_diary_sample(CLI::App& diary, int* exit_code);  // diary_sample.cpp
