// dosilink-cli's command-line conventions, shared by every subcommand: the
// one-line usage messages in the words of the command and the option
// concerned ("diary: unknown command 'cvs'; did you mean 'csv'? See
// dosilink-cli diary --help"), the checks of numeric options, counts with
// their plural, the version. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// Optimal string alignment distance (a swap of two neighbours is one
// edit), letters compared without case. Pure.
size_t cli_edit_distance(const std::string& a, const std::string& b);
// The candidate closest to word, when it is close enough to be what was
// meant; empty otherwise (also when two are equally close). Pure.
std::string cli_closest(const std::string& word, const std::vector<std::string>& candidates);

// "1 part", "2 parts": n and the word, "s" added but for one. Pure.
std::string cli_count_text(uint64_t n, const char* one);

// A check for a numeric option: a plain decimal number (an integer when
// whole is set) from min to max, else "'TEXT' is not WHAT (MIN to MAX)",
// which CLI11 puts after the option's name.
CLI::Validator cli_number_check(const char* what, double min, double max, bool whole);

// Plot's output must be named as what it is: empty for a name ending in
// .svg (any case), else "'chart.png' does not end in .svg: ...", saying how
// to make a PNG of the chart. Pure.
std::string cli_svg_name_problem(const std::string& name);

// "dosilink-cli 1.0.0 (commit 0123abcd4567)", the build's own.
std::string cli_version_text();

// Sets the conventions on the whole tree of commands once every one is
// added: --help-all only where there are subcommands; --version and -V.
void cli_usage_setup(CLI::App& app);
// Before CLI11 parses: a word where a subcommand belongs that names none
// is told as an unknown command. 0 fine; 1 after the line on stderr.
int cli_usage_check_commands(CLI::App& app, int argc, char** argv);
// One line on stderr for what CLI11 refused, naming the command and the
// option: what it is, a near name when one was mistyped, where the help is.
void cli_usage_tell(CLI::App& app, const CLI::ParseError& e);
