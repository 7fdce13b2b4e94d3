// The quoting of a service's command line (see service_command_line.h). Pure.
#include "cli/service/service_command_line.h"

std::string service_quote_arg(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled and
        // the quote itself escaped.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote, so that it is not read as an escaped one.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

int service_command_line(const std::vector<std::string>& argv, std::string* line) {
    if (argv.empty() || argv[0].find('"') != std::string::npos) return 1;
    std::string out = "\"" + argv[0] + "\"";
    for (size_t i = 1; i < argv.size(); ++i) out += " " + service_quote_arg(argv[i]);
    *line = out;
    return 0;
}
