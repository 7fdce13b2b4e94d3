// The command line's near names, counts and numeric checks.
#include <gtest/gtest.h>

#include "cli/cli_usage.h"

// Two neighbouring letters exchanged cost 1, not 2, so "cvs" is one step from "csv". Case is
// ignored, and an empty word is as far away as the other word is long. "ca" to "abc" is 3, not 2:
// a swapped pair does not get a letter put between it afterwards.
TEST(CliUsage, EditDistanceCountsASwapOnce) {
    struct Case {
        const char* a;
        const char* b;
        size_t d;
    } cases[] = {
        {"csv", "csv", 0}, {"cvs", "csv", 1}, {"CSV", "csv", 0}, {"chek", "check", 1}, {"dairy", "diary", 1},
        {"reprot", "report", 1}, {"", "plot", 4}, {"plot", "", 4}, {"xyz", "csv", 3}, {"ca", "abc", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(cli_edit_distance(c.a, c.b), c.d) << c.a << " / " << c.b;
}

// A word is mended only when a single candidate is close: "csvv" is one step from "csv", while
// "rep" is three steps from both "report" and "repair". An empty string means no suggestion.
TEST(CliUsage, ClosestOnlyWhenNearAndOne) {
    const std::vector<std::string> diary = {"csv", "plot", "report", "check", "repair"};
    struct Case {
        const char* word;
        const char* want;
    } cases[] = {
        {"cvs", "csv"}, {"plto", "plot"}, {"reprot", "report"}, {"repiar", "repair"}, {"chekc", "check"},
        {"Check", "check"},
        {"xyz", ""},     // nothing close
        {"rep", ""},     // report and repair alike, and too far
        {"c", ""},       // one letter is no word to mend
        {"csvv", "csv"},
    };
    for (const Case& c : cases) EXPECT_EQ(cli_closest(c.word, diary), c.want) << c.word;
    EXPECT_EQ(cli_closest("--ouptut", {"--output", "-o", "--help", "-h"}), "--output");
    EXPECT_EQ(cli_closest("cat", {"bat", "cap"}), "");  // two as near: neither is named
}

TEST(CliUsage, CountsHaveTheirPlural) {
    EXPECT_EQ(cli_count_text(0, "part"), "0 parts");
    EXPECT_EQ(cli_count_text(1, "part"), "1 part");
    EXPECT_EQ(cli_count_text(2, "record"), "2 records");
    EXPECT_EQ(cli_count_text(1, "byte"), "1 byte");
    // The largest unsigned 64-bit value must print in full, so the count may not pass through a
    // signed or floating type.
    EXPECT_EQ(cli_count_text(18446744073709551615ull, "finding"), "18446744073709551615 findings");
}

TEST(CliUsage, NumberCheckTellsWhatItTakes) {
    // The last argument asks for whole numbers: with true "1.5" is refused, with false "2.25"
    // passes. Both ends of the range are accepted.
    CLI::Validator seconds = cli_number_check("a number of seconds", 0, 31536000, true);
    CLI::Validator scale = cli_number_check("a scale", -2.5, 2.5, false);
    struct Case {
        CLI::Validator* check;
        const char* text;
        bool ok;
    } cases[] = {
        {&seconds, "0", true},       {&seconds, "31536000", true}, {&seconds, "31536001", false},
        {&seconds, "-1", false},     {&seconds, "1.5", false},     {&seconds, "abc", false},
        {&seconds, "", false},       {&seconds, " 5", false},      {&seconds, "5 ", false},
        {&seconds, "1e3", false},    {&seconds, "+5", false},      {&seconds, "0x10", false},
        {&scale, "-2.5", true},      {&scale, "2.25", true},       {&scale, "2.6", false},
        {&scale, "nan", false},      {&scale, "inf", false},       {&scale, "-", false},
        {&scale, ".5", true},        {&scale, "1.", true},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // A CLI11 validator returns an empty string to accept and the error text to refuse.
        std::string why = (*c.check)(text);
        EXPECT_EQ(why.empty(), c.ok) << c.text << ": " << why;
    }
    std::string abc = "abc";
    EXPECT_EQ(seconds(abc), "'abc' is not a number of seconds (0 to 31536000)");
    std::string big = "3";
    EXPECT_EQ(scale(big), "'3' is not a scale (-2.5 to 2.5)");
}
