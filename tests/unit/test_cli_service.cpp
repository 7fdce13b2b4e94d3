// The service's portable parts: the quoting of its command line, the
// bounded log file, the lines that reach the event log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/service/service_command_line.h"
#include "cli/service/service_log.h"

namespace {

// The C runtime's split of a command line (as CommandLineToArgvW does it):
// the program's path up to the next quote, then arguments with 2n
// backslashes before a quote giving n and a toggle, 2n+1 giving n and a
// quote, and "" inside quotes giving a quote.
std::vector<std::string> windows_split(const std::string& line) {
    // The program's path and the arguments follow different rules, so the split works in two
    // stages while i moves once through the line. The result stands for the argv a Windows program
    // would receive, which is what the round-trip test compares with the list it started from.
    std::vector<std::string> out;
    size_t i = 0;
    std::string arg;
    if (i < line.size() && line[i] == '"') {
        // Backslashes have no meaning in this first word: it ends at the very next quote. A path
        // that itself holds a quote therefore cannot be written here at all.
        size_t end = line.find('"', 1);
        arg = line.substr(1, end - 1);
        i = end == std::string::npos ? line.size() : end + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') arg += line[i++];
    }
    out.push_back(arg);
    // Each pass takes one argument. The blanks before it are skipped first, so blanks at the end
    // of the line do not produce an extra empty argument.
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        arg.clear();
        // An empty argument survives because quotes toggle this flag without adding a character: a
        // bare pair of quotes turns it on and off, and the empty arg is still pushed.
        bool quoted = false;
        while (i < line.size()) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                // Backslashes count as escapes only when a quote follows the run. Three and a
                // quote give one backslash and a literal quote; two and a quote give one
                // backslash, and the quote is left at i for the next pass to toggle on.
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                // This must come before the toggle below, or a doubled quote inside quotes would
                // close and reopen them and the literal quote would be lost.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        out.push_back(arg);
    }
    return out;
}

// Quotes are added only for an empty argument or one with a blank, a tab or a quote. Backslashes
// are doubled only in front of a quote, the closing one included: a folder path with a blank that
// ends in one backslash gets two, or the closing quote would read as a literal one.
TEST(Quoting, Table) {
    struct Case {
        const char* arg;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"watch", "watch"},
        {"--diary", "--diary"},
        {"C:\\ProgramData\\DosiLink\\diary.html", "C:\\ProgramData\\DosiLink\\diary.html"},
        {"C:\\work\\my diary\\d.html", "\"C:\\work\\my diary\\d.html\""},
        {"C:\\my folder\\", "\"C:\\my folder\\\\\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a\\\\b", "a\\\\b"},
        {"tab\there", "\"tab\there\""},
        {"\\\\server\\share\\d.html", "\\\\server\\share\\d.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(service_quote_arg(c.arg), c.quoted) << c.arg;
}

// The call returns 0 and fills the line, or returns 1 when it refuses. It refuses an empty list,
// which has no program, and a program path with a quote in it, for which the split has no escape.
TEST(Quoting, CommandLineQuotesTheProgramAndRefusesAQuoteInIt) {
    std::string line;
    ASSERT_EQ(service_command_line({"C:\\Program Files\\DosiLink\\dosilink-cli.exe", "watch", "--diary",
                                    "C:\\my diary\\d.html"},
                                   &line),
              0);
    EXPECT_EQ(line, "\"C:\\Program Files\\DosiLink\\dosilink-cli.exe\" watch --diary \"C:\\my diary\\d.html\"");
    EXPECT_EQ(service_command_line({"C:\\a\"b.exe", "watch"}, &line), 1);
    EXPECT_EQ(service_command_line({}, &line), 1);
}

TEST(Quoting, RoundTripsThroughTheWindowsSplit) {
    // The fixed seed makes a failure repeat with the same arguments. The short alphabet is mostly
    // blanks, tabs, backslashes and quotes, so runs of them in awkward places come up often.
    std::mt19937 random(27);
    const std::string alphabet = "ab \t\\\"C:.";
    for (int round = 0; round < 5000; ++round) {
        // The program has a blank but no quote, so every round must be accepted; up to four
        // arguments of zero to seven characters follow it.
        std::vector<std::string> argv = {"C:\\Program Files\\x\\dosilink-cli.exe"};
        int n = static_cast<int>(random() % 5);
        for (int k = 0; k < n; ++k) {
            std::string arg;
            int len = static_cast<int>(random() % 8);
            for (int j = 0; j < len; ++j) arg += alphabet[random() % alphabet.size()];
            argv.push_back(arg);
        }
        std::string line;
        ASSERT_EQ(service_command_line(argv, &line), 0);
        ASSERT_EQ(windows_split(line), argv) << line;
    }
}

// Binary mode keeps the carriage returns, which the tests below count as bytes of each line.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Log, StaysWithinTwiceItsLimitAndKeepsTheNewestLines) {
    // The process id keeps runs at the same time apart, and the removal clears what an earlier run
    // with the same id may have left.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("svclog." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "w.log").string();
    ServiceLog log;
    ASSERT_EQ(service_log_open(&log, path, 1000), 0);
    for (int i = 0; i < 5000; ++i) {
        service_log_line(&log, "line " + std::to_string(i));
        ASSERT_LE(std::filesystem::file_size(path), 1000u);
    }
    // The log is still open here, so a line has to be in the file by the time its call returns.
    std::string newest = slurp(path);
    EXPECT_EQ(newest.substr(newest.size() - 11), "line 4999\r\n");
    // The older lines moved, whole: the one before the file's first ends the older file.
    int first = std::stoi(newest.substr(5, newest.find('\r') - 5));
    std::string older = slurp(path + ".1");
    std::string before = "line " + std::to_string(first - 1) + "\r\n";
    // A line with a four-digit number takes 11 bytes, so at most 90 of them fit in 1000 bytes, and
    // the first one kept can be no older than 4910.
    EXPECT_GT(first, 4900);
    EXPECT_EQ(older.substr(older.size() - before.size()), before);
    // A line longer than the whole bound is cut, not let through.
    service_log_line(&log, std::string(5000, 'x'));
    EXPECT_LE(std::filesystem::file_size(path), 1000u);
    service_log_line(&log, "last");
    service_log_close(&log);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 1000u);
    std::string text = slurp(path);
    EXPECT_EQ(text.substr(text.size() - 6), "last\r\n");
    // The cut line left no room for the next one, so writing "last" moved it to the older file. It
    // stands at the start there, so it had a file to itself.
    EXPECT_EQ(slurp(path + ".1").substr(0, 3), "xxx");
    // Opened again, it goes on from its size.
    ASSERT_EQ(service_log_open(&log, path, 1000), 0);
    // The size has to count the bytes already there, since the bound is on the whole file and not
    // on what one opening writes.
    EXPECT_EQ(log.size, text.size());
    service_log_close(&log);
    std::filesystem::remove_all(dir);
}

TEST(Events, TheLinesThatMatter) {
    // One state runs through the whole table, so the order of the cases matters: only the first
    // reading is announced, and the one after the instrument came back is not announced again.
    ServiceEventState state;
    std::string text;
    struct Case {
        const char* line;
        bool err;
        ServiceEventKind kind;
        const char* text;
    } cases[] = {
        {"waiting for the instrument", true, SERVICE_EVENT_INFO, "waiting for the instrument"},
        {"2027-01-04 10:00:00  Scan  42 1/sec  ±7%", false, SERVICE_EVENT_INFO,
         "instrument found; first reading: 2027-01-04 10:00:00  Scan  42 1/sec  ±7%"},
        {"2027-01-04 10:00:01  Scan  42 1/sec  ±7%", false, SERVICE_EVENT_NONE, ""},
        {"instrument lost at 2027-01-04 10:00:02", true, SERVICE_EVENT_WARNING, "instrument lost at 2027-01-04 10:00:02"},
        {"instrument back at 2027-01-04 10:00:09", true, SERVICE_EVENT_INFO, "instrument back at 2027-01-04 10:00:09"},
        {"2027-01-04 10:00:10  Scan  43 1/sec  ±7%", false, SERVICE_EVENT_NONE, ""},
        {"dosilink-cli: C:\\d.html: the diary is in use by another program", true, SERVICE_EVENT_ERROR,
         "dosilink-cli: C:\\d.html: the diary is in use by another program"},
        {"", true, SERVICE_EVENT_NONE, ""},
    };
    for (const Case& c : cases) {
        // Cases of no event expect an empty text, so the text of the case before must not be left
        // in it.
        text.clear();
        EXPECT_EQ(service_event_of(c.line, c.err, 100, &state, &text), c.kind) << c.line;
        EXPECT_EQ(text, c.text) << c.line;
    }
}

TEST(Events, WriteErrorsAreToldOnceAnHourWithTheCountBetween) {
    ServiceEventState state;
    std::string text;
    EXPECT_EQ(service_event_of("diary: cannot write record 5: No space left on device", true, 0, &state, &text),
              SERVICE_EVENT_ERROR);
    EXPECT_EQ(text, "diary: cannot write record 5: No space left on device");
    int told = 0;
    // One failure a minute, with the time given in seconds. The failure at 3600 is the next one
    // told and carries the 59 between; the one after that would be due at 7200, just past the
    // loop's end.
    for (int i = 1; i < 120; ++i) {
        // The two sources take turns, which shows that they share one hourly allowance and one
        // count.
        std::string line = (i % 2 ? "csv" : "diary") + std::string(": cannot write record ") + std::to_string(5 + i) + ": No space";
        if (service_event_of(line, true, i * 60.0, &state, &text) != SERVICE_EVENT_NONE) {
            ++told;
            EXPECT_EQ(text, line + " (and 59 more write errors before it)");
        }
    }
    EXPECT_EQ(told, 1);  // two hours: the first and one an hour later
}

}  // namespace
