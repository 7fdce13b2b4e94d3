// The spreadsheet form of the CSV lines: separators, decimal commas only in
// numbers of the numeric columns, quoting by ';' and '"', the time's blank,
// and the apostrophe before what a spreadsheet would run as a formula.
#include <gtest/gtest.h>

#include <string>

#include "diary/diary_csv.h"

static std::string excel(const std::string& plain) {
    std::string out(cli_csv_excel_bound(plain.size()), '\0');
    char* end = cli_csv_excel_put_line(out.data(), plain);
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

TEST(CliCsvExcel, Lines) {
    struct Case {
        const char* plain;
        const char* excel;
    } cases[] = {
        // Numbers get the comma, texts keep their points; a comma in a text
        // needs no quotes any more.
        {"1,2026-12-22T08:01:52,Gamma,0.12,µSv/h,0.12,µSv/h,,12,0,\"Detector A, No 42, firmware 2.05\"\r\n",
         "1;2026-12-22 08:01:52;Gamma;0,12;µSv/h;0,12;µSv/h;;12;0;Detector A, No 42, firmware 2.05\r\n"},
        // Exponents, signs, nan and inf as written; an empty line of fields.
        {"15,2026-12-22T08:15:52,Dose,-1.5e-07,µSv,1e+300,µSv,inf,nan,1,x\r\n",
         "15;2026-12-22 08:15:52;Dose;-1,5e-07;µSv;1e+300;µSv;inf;nan;1;x\r\n"},
        {"16,2026-12-22T08:16:52,,,,,,,12,0,\r\n", "16;2026-12-22 08:16:52;;;;;;;12;0;\r\n"},
        // Not a number: left as it is (no comma for a point in "1.2.3").
        {"3,2026-12-22T08:03:52,Gamma,1.2.3,u,,,,.,0,i\r\n", "3;2026-12-22 08:03:52;Gamma;1.2.3;u;;;;.;0;i\r\n"},
        // ';' and '"' quote a field, quotes doubled.
        {"4,2026-12-22T08:04:52,Beta,2,u;v,,,,,0,\"A \"\"B\"\"; C\"\r\n",
         "4;2026-12-22 08:04:52;Beta;2;\"u;v\";;;;;0;\"A \"\"B\"\"; C\"\r\n"},
        // What a spreadsheet would run gets an apostrophe; a negative number
        // and a signed nan or inf do not.
        {"5,2026-12-22T08:05:52,Gamma,-0.5,=1+2,-inf,@u,-nan,+x,0,\"=HYPERLINK(\"\"h\"\")\"\r\n",
         "5;2026-12-22 08:05:52;Gamma;-0,5;\"'=1+2\";-inf;\"'@u\";-nan;\"'+x\";0;\"'=HYPERLINK(\"\"h\"\")\"\r\n"},
        {"6,2026-12-22T08:06:52,Gamma,1,u,1,u,,,0,-dash\t\r\n",
         "6;2026-12-22 08:06:52;Gamma;1;u;1;u;;;0;\"'-dash\t\"\r\n"},
        {"7,2026-12-22T08:07:52,Gamma,1,u,1,u,,,0,\ttab\r\n", "7;2026-12-22 08:07:52;Gamma;1;u;1;u;;;0;\"'\ttab\"\r\n"},
        // Blanks in front do not hide a formula from a spreadsheet that
        // trims them; a number or nan behind blanks stays as it is.
        {"8,2026-12-22T08:08:52,Gamma,1,u,1,u,,,0, =1+1\r\n", "8;2026-12-22 08:08:52;Gamma;1;u;1;u;;;0;\"' =1+1\"\r\n"},
        {"9,2026-12-22T08:09:52,Gamma,  -2, +u,1,   @u,,,0,\"  -x, y\"\r\n",
         "9;2026-12-22 08:09:52;Gamma;  -2;\"' +u\";1;\"'   @u\";;;0;\"'  -x, y\"\r\n"},
        {"10,2026-12-22T08:10:52,Gamma, -nan,u, =x,u, inf, 1.5,0, \t=1\r\n",
         "10;2026-12-22 08:10:52;Gamma; -nan;u;\"' =x\";u; inf; 1.5;0;\"' \t=1\"\r\n"},
        {"11,2026-12-22T08:11:52,Gamma,1,u,1,u,,,0,   \r\n", "11;2026-12-22 08:11:52;Gamma;1;u;1;u;;;0;   \r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(excel(c.plain), c.excel) << c.plain;
}

TEST(CliCsvExcel, HeaderMatchesThePlainOne) {
    std::string plain = cli_csv_header(), semi = cli_csv_excel_header();
    for (char& ch : plain)
        if (ch == ',') ch = ';';
    EXPECT_EQ(semi, plain);
    EXPECT_STREQ(CLI_CSV_BOM, "\xEF\xBB\xBF");
}
