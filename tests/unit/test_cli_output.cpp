// The temporary name an output is written under before it is put in place:
// beside its file, and within a name of 255 bytes however long the file's
// own name is, cut only between UTF-8 characters.
#include <gtest/gtest.h>

#include <string>

#include "cli/diary/diary_output.h"

TEST(CliOutputTempStem, BesideTheFileWithinTheLongestName) {
    EXPECT_EQ(cli_output_temp_stem("out.csv"), "out.csv.");
    EXPECT_EQ(cli_output_temp_stem("/var/lib/dosilink/diary.html"), "/var/lib/dosilink/diary.html.");
    EXPECT_EQ(cli_output_temp_stem("dir.d/"), "dir.d/.");
    // The folder part is never shortened, only the name.
    std::string folder = "/" + std::string(300, 'f') + "/";
    std::string stem = cli_output_temp_stem(folder + std::string(255, 'n'));
    EXPECT_EQ(stem, folder + std::string(200, 'n') + ".");
    EXPECT_LE(stem.size() - folder.size() + 6, 255u);  // the six random characters still fit
}

TEST(CliOutputTempStem, ALongNameIsCutBetweenCharacters) {
    std::string euros;
    for (int i = 0; i < 83; ++i) euros += "\xE2\x82\xAC";  // 249 bytes of three-byte characters
    std::string stem = cli_output_temp_stem("out/" + euros + ".csv");
    EXPECT_EQ(stem, "out/" + euros.substr(0, 198) + ".");
    std::string cyrillic;
    for (int i = 0; i < 125; ++i) cyrillic += "\xD0\x94";  // 250 bytes of two-byte characters
    EXPECT_EQ(cli_output_temp_stem(cyrillic), cyrillic.substr(0, 200) + ".");
}
