// dosilink-cli's usage messages, near names, numeric checks, counts and
// version. Main thread only.
#include "cli/cli_usage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/cli_version.h"

// Puts what goes wrong on the command line into one line on stderr, and tidies the help that CLI11
// prints. Setup walks the finished tree of commands and rewrites its options' value words. Before
// parsing, the words of argv are followed down the same tree to catch a mistyped command; after a
// failed parse, CLI11's exception is reworded. Both of these paths name the command by its path
// below the program and search for a near name by edit distance. The numeric and .svg checks only
// return text, empty when the input is accepted.
static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// After pass i, row[j] is the distance between the first i letters of a and the first j of b, so
// only the last rows have to be kept and memory grows with b alone.
size_t cli_edit_distance(const std::string& a, const std::string& b) {
    const size_t n = a.size(), m = b.size();
    // Three rows: the one before the previous is needed for a swap.
    std::vector<size_t> before(m + 1), previous(m + 1), row(m + 1);
    // From an empty prefix, j letters take j insertions. When a is empty the outer loop never runs
    // and this row is the answer, m.
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // A swap continues from two letters back in both words. For "cvs" and "csv" at i = 3,
            // j = 3 it takes before[1], which is 0 for "c" against "c", and gives 1 where plain
            // edits give 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // The two swaps rotate the rows without copying: before gets row i - 1, previous gets row
        // i, and the oldest becomes scratch space. The result is therefore read from previous, not
        // from row.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[m];
}

std::string cli_closest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t best_distance = SIZE_MAX;
    bool tie = false;
    for (const std::string& c : candidates) {
        size_t d = cli_edit_distance(word, c);
        // One slip in a short word, two in a long one; never more than
        // half of what was typed.
        size_t allowed = std::max(word.size(), c.size()) >= 6 ? 2 : 1;
        // The second test guards very short words: one edit is accepted for "cs" (2 > 2 is false)
        // but not for a single letter (2 > 1), which would otherwise match any other single
        // letter.
        if (d > allowed || d * 2 > word.size()) continue;
        if (d < best_distance) {
            best = c;
            best_distance = d;
            // A strictly nearer candidate cancels a tie found among farther ones.
            tie = false;
        } else if (d == best_distance) {
            tie = true;
        }
    }
    return tie ? std::string() : best;
}

std::string cli_count_text(uint64_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// %.15g prints a whole bound without a decimal tail, 10 and not 10.000000.
static std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// The name is copied into a string that the lambda owns, because the validator is run later,
// during parsing, when the caller's pointer may no longer be valid. An empty result means
// accepted.
CLI::Validator cli_number_check(const char* what, double min, double max, bool whole) {
    std::string name = what;
    return CLI::Validator(
        [name, min, max, whole](std::string& text) -> std::string {
            const char* p = text.c_str();
            // A minus sign is stepped over only if the range reaches below zero. Otherwise p stays
            // on it, no digit is found and the text is refused.
            bool negative = *p == '-' && min < 0;
            if (negative) ++p;
            bool digits = false;
            for (; *p >= '0' && *p <= '9'; ++p) digits = true;
            // "5." and ".5" both pass, while "." alone leaves digits false. Exponents,
            // hexadecimal, spaces and a plus sign stop the scan before the end of the text and are
            // refused.
            if (!whole && *p == '.')
                for (++p; *p >= '0' && *p <= '9'; ++p) digits = true;
            // The "C" locale is kept: the point is the decimal separator.
            double v = digits && *p == '\0' ? std::strtod(text.c_str(), nullptr) : 0;
            // Reaching the terminator proves that the whole text was a number. Digits too many for
            // a double turn into infinity, which fails against a finite max.
            if (digits && *p == '\0' && v >= min && v <= max) return "";
            return "'" + text + "' is not " + name + " (" + number_text(min) + " to " + number_text(max) + ")";
        },
        "NUMBER");
}

std::string cli_svg_name_problem(const std::string& text) {
    // The length test comes first because size() - 4 would wrap round for a shorter name and
    // substr would throw.
    std::string end = text.size() >= 4 ? text.substr(text.size() - 4) : "";
    for (char& c : end) c = lower(c);
    if (end == ".svg") return "";
    // A dot counts as the start of an extension only after the last slash: "chart.png" has the
    // stem "chart", but "out.d/chart" is kept whole.
    size_t dot = text.find_last_of('.'), slash = text.find_last_of("/\\");
    std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? text.substr(0, dot) : text;
    return "'" + text + "' does not end in .svg: the chart is an SVG; for a PNG, write " + stem +
           ".svg and convert it with rsvg-convert " + stem + ".svg -o " + stem + ".png";
}

std::string cli_version_text() {
    return std::string("dosilink-cli ") + DOSILINK_VERSION + " (commit " + DOSILINK_COMMIT + ")";
}

// The filter makes CLI11 return every subcommand defined; without one, get_subcommands gives only
// those chosen in the parse.
static std::vector<CLI::App*> all_subcommands(CLI::App* app) {
    return app->get_subcommands([](CLI::App*) { return true; });
}

static void remove_help_all(CLI::App* app) {
    for (CLI::App* sub : all_subcommands(app)) {
        // Setting the flag without a name removes it. Commands that have subcommands keep theirs,
        // and the walk goes on below them.
        if (all_subcommands(sub).empty()) sub->set_help_all_flag();
        else remove_help_all(sub);
    }
}

// CLI11's own names for a value's type, which say nothing to a user.
static bool library_type_name(const std::string& name) {
    static const char* const names[] = {"TEXT", "INT", "UINT", "FLOAT", "BOOLEAN", "CHAR", "ENUM"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// The word shown after each option in the help: the one its command gave,
// else its check's ("MODE", "TIME"), else FILE for an output and VALUE for
// the rest; none after a positional, whose own name says it. CLI11 would
// show "TEXT:MODE" or "UINT:NUMBER".
static void set_value_words(CLI::App* app) {
    for (CLI::Option* o : app->get_options([](CLI::Option*) { return true; })) {
        // A type size of zero marks a flag, which takes no value and needs no word.
        if (o->get_type_size() == 0) continue;
        std::string check;
        // CLI11 tells the count of an option's checks only by refusing the index past it.
        for (int i = 0;; ++i) {
            CLI::Validator* v = nullptr;
            try {
                v = o->get_validator(i);
            } catch (const CLI::OptionNotFound&) {
                break;
            }
            // With several checks the last one that has a description gives the word. The
            // descriptions are then blanked, since CLI11 joins them to the type name with a colon;
            // this changes only the help, not the checking.
            if (!v->get_description().empty()) check = v->get_description();
            v->description("");
        }
        // Read only after the loop has blanked the descriptions, so that the bare type name can be
        // compared with the library's list.
        std::string word = o->get_type_name();
        if (library_type_name(word)) {
            if (o->get_positional()) word.clear();
            else if (!check.empty() && !library_type_name(check)) word = check;
            else if (o->check_lname("output")) word = "FILE";
            else word = "VALUE";
        }
        o->type_name(word);
    }
    for (CLI::App* sub : all_subcommands(app)) set_value_words(sub);
}

void cli_usage_setup(CLI::App& app) {
    remove_help_all(&app);
    set_value_words(&app);
    app.set_version_flag("-V,--version", cli_version_text(), "print the version and exit");
}

// "diary csv" for the command app is, "" for the program itself.
static std::string command_path(const CLI::App* app) {
    std::string path;
    // The program itself has no parent, so the loop ends there and its name stays out of the path.
    for (; app != nullptr && app->get_parent() != nullptr; app = app->get_parent())
        path = app->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

static std::string label(const std::string& path) { return path.empty() ? "dosilink-cli" : path; }

static std::string help_text(const std::string& path) {
    return "See dosilink-cli " + (path.empty() ? std::string() : path + " ") + "--help";
}

static std::vector<std::string> command_names(CLI::App* app) {
    std::vector<std::string> names;
    for (CLI::App* sub : all_subcommands(app)) names.push_back(sub->get_name());
    return names;
}

// Three names come out as "csv, plot or report", a single one as itself.
static std::string names_list(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

// The period is added here, so what must come without closing punctuation.
static void tell(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "%s: %s. %s\n", label(path).c_str(), what.c_str(), help_text(path).c_str());
}

int cli_usage_check_commands(CLI::App& app, int argc, char** argv) {
    CLI::App* level = &app;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // The first option ends the walk, so words after it are left to the parser.
        std::vector<CLI::App*> subs = all_subcommands(level);
        // Options are CLI11's; past the last level of commands come arguments.
        if (word.empty() || word[0] == '-' || subs.empty()) return 0;
        CLI::App* next = nullptr;
        for (CLI::App* sub : subs)
            if (sub->check_name(word)) next = sub;
        if (next == nullptr) {
            // Names at the level reached are tried first; a command one level further down is
            // looked for only when none of them is near.
            std::string path = command_path(level);
            std::string near = cli_closest(word, command_names(level));
            // A command of the level below given without its own ("csv"
            // for "diary csv").
            for (CLI::App* sub : subs)
                for (CLI::App* inner : all_subcommands(sub))
                    if (near.empty() && inner->check_name(word)) near = sub->get_name() + " " + inner->get_name();
            // The text built for the suggestion is a temporary that lives until the end of this
            // call, so its c_str() may be passed directly.
            std::fprintf(stderr, "%s: unknown command '%s'%s %s\n", label(path).c_str(), word.c_str(),
                         near.empty() ? "." : ("; did you mean '" + near + "'?").c_str(), help_text(path).c_str());
            return 1;
        }
        level = next;
    }
    return 0;
}

// The command whose arguments were being read: the last one chosen.
static CLI::App* last_command(CLI::App& app) {
    CLI::App* a = &app;
    for (;;) {
        // Without a filter this lists the subcommands chosen in the parse, so following the last
        // one leads to the innermost command.
        std::vector<CLI::App*> chosen = a->get_subcommands();
        if (chosen.empty()) return a;
        a = chosen.back();
    }
}

// Gives ": description" ready to append to a message, or nothing for an unknown name or an option
// without a description.
static std::string option_help(CLI::App* app, const std::string& name) {
    const CLI::Option* o = app->get_option_no_throw(name);
    return o == nullptr || o->get_description().empty() ? std::string() : ": " + o->get_description();
}

static std::vector<std::string> option_names(CLI::App* app) {
    std::vector<std::string> names;
    for (const CLI::Option* o : app->get_options()) {
        // CLI11 stores names without dashes; they are put back to match what the user types. They
        // also count towards the length in cli_closest, so "--from" is already long enough for two
        // slips.
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
        for (const std::string& n : o->get_snames()) names.push_back("-" + n);
    }
    return names;
}

static bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void cli_usage_tell(CLI::App& app, const CLI::ParseError& e) {
    CLI::App* cmd = last_command(app);
    std::string path = command_path(cmd);
    std::string what = e.what();
    // An option no command has is told first, whatever CLI11 found missing
    // because of it.
    std::vector<std::string> extras = cmd->remaining(false);
    bool unknown_option = false;
    for (const std::string& x : extras)
        if (x.size() > 1 && x[0] == '-') {
            // The loop has to end after this assignment, because it replaces the vector being
            // walked and x refers to an element of it.
            extras = {x};
            unknown_option = true;
            break;
        }
    if (unknown_option || dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // When this command holds no leftovers itself, the argument is taken from the exception's
        // text after the colon.
        std::string first = extras.empty() ? what.substr(what.find(": ") + 2) : extras.front();
        first = first.substr(0, first.find(' '));
        if (first.size() > 1 && first[0] == '-') {
            // The value is cut off before comparing: "--fron=3" is looked up as "--fron", one edit
            // from "--from".
            std::string name = first.substr(0, first.find('='));
            std::string near = cli_closest(name, option_names(cmd));
            what = name + ": no such option" + (near.empty() ? "" : "; did you mean '" + near + "'?");
            // Printed here and not through tell, which would put a period after the question mark
            // of a suggestion.
            std::fprintf(stderr, "%s: %s%s %s\n", label(path).c_str(), what.c_str(), near.empty() ? "." : "",
                         help_text(path).c_str());
            return;
        }
        what = "'" + first + "' is one argument too many";
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        const std::string tail = " is required";
        // The cases are told apart by CLI11's own wording, so a change in that wording matters
        // here; a message that fits neither form is passed on unchanged.
        if (starts_with(what, "A subcommand") || starts_with(what, "Requires at least")) {
            what = "a command is needed: " + names_list(command_names(cmd));
        } else if (what.size() > tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0) {
            std::string name = what.substr(0, what.size() - tail.size());
            what = name + " is needed" + option_help(cmd, name);
        }
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        std::string name = what.substr(0, what.find(": "));
        if (what.find("required but received") != std::string::npos) what = name + ": given more than once";
        else if (what.find(" missing") != std::string::npos) what = name + ": a value is needed" + option_help(cmd, name);
    } else if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
        // The 10 added below is the length of " excludes " with both spaces, leaving the two
        // option names on either side.
        size_t at = what.find(" excludes ");
        if (at != std::string::npos) what = what.substr(0, at) + " and " + what.substr(at + 10) + " cannot go together";
    }
    // Errors of other kinds, such as a value refused by a check, arrive here with CLI11's text as
    // it was.
    tell(path, what);
}
