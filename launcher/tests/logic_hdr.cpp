/*
 * Checks how the launcher reads HDR settings and its log. hdr_mode maps a mode name to an index
 * into k_hmode; hdr_num and hdr_expand turn text into integers; hdr_check sorts a white level and
 * a peak into a verdict. hdr_last finds the last counted "hdr: " line in a log file, and last_of
 * feeds it a log through a temporary file. Each test is a table of inputs and expected results, so
 * the rows record the accepted spellings, the bounds and the line-splitting rules.
 */
#include "logic.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>

#include <string>

// Case is ignored but the whole word must match. Anything else, including "on", "hdr" and the
// empty string, is index 0, which k_hmode names off.
TEST(HdrValues, Mode)
{
    struct row {
        const char *value;
        int index;
    } const k_rows[] = {
        {"off", 0}, {"auto", 1}, {"Auto", 1}, {"hdr10", 2}, {"HDR10", 2}, {"scrgb", 3},
        {"SCRGB", 3}, {"on", 0}, {"", 0}, {"hdr10x", 0}, {"hdr", 0},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(hdr_mode(r.value), r.index) << '"' << r.value << '"';
    EXPECT_STREQ(k_hmode[hdr_mode("SCRGB")], "scrgb");
    EXPECT_STREQ(k_hmode[hdr_mode("on")], "off");
}

// hdr_num reads leading digits only: a sign or leading blank gives 0, "12abc" stops at 12, and
// overflow clamps to INT_MAX. hdr_expand matches it up to 100 and caps larger values at 100, as
// for "250" and the clamped INT_MAX.
TEST(HdrValues, IntegersAndExpansion)
{
    struct row {
        const char *value;
        int num, expand;
    } const k_rows[] = {
        {"250", 250, 100}, {"-5", 0, 0},  {"", 0, 0},     {"12abc", 12, 12}, {"007", 7, 7},
        {"100", 100, 100}, {"0", 0, 0},   {" 5", 0, 0},   {"99999999999999999999", INT_MAX, 100},
    };
    for (const row &r : k_rows) {
        EXPECT_EQ(hdr_num(r.value), r.num) << '"' << r.value << '"';
        EXPECT_EQ(hdr_expand(r.value), r.expand) << '"' << r.value << '"';
    }
}

// Verdict 0 accepts, and 0 passes for either value. White outside 80..500 gives 1 and peak outside
// 400..10000 gives 2. A bad white is reported before a bad peak, so 50 with 399 gives 1.
TEST(HdrValues, AcceptedAndRefusedBounds)
{
    struct row {
        int white, peak, verdict;
    } const k_rows[] = {
        {0, 0, 0},      {80, 0, 0},     {500, 0, 0},      {79, 0, 1},       {501, 0, 1},  {1, 0, 1},
        {0, 400, 0},    {0, 10000, 0},  {0, 399, 2},      {0, 10001, 2},    {0, 1, 2},    {200, 1000, 0},
        {50, 399, 1},   {INT_MAX, 0, 1}, {0, INT_MAX, 2},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(hdr_check(r.white, r.peak), r.verdict) << r.white << " " << r.peak;
}

// hdr_last reads from a FILE, so the log is written to a temporary file and rewound to its first
// byte. out starts as "untouched" so a row can show nothing was written when no line matched. The
// helper returns -1 only when no temporary file can be made.
static int last_of(const std::string &log, std::string &text)
{
    FILE *f = tmpfile();
    if (!f)
        return -1;
    fwrite(log.data(), 1, log.size(), f);
    rewind(f);
    char out[600] = "untouched";
    int found = hdr_last(f, out);
    fclose(f);
    text = out;
    return found;
}

// Only lines beginning at column 0 with lower-case "hdr: " count, and a line containing SELFTEST
// is skipped. The text after the prefix is kept up to the first CR or LF. So "hdr:  " with two
// spaces yields one space, and "hdr: a\rb" yields "a".
TEST(HdrLog, LastRunLine)
{
    struct row {
        const char *log;
        int found;
        const char *text;
    } const k_rows[] = {
        {"hdr: scRGB 1000 nits\r\nhdr: SELFTEST probe\nHDR: x\n", 1, "scRGB 1000 nits"},
        {"hdr: one\nother\nhdr: two\r\n", 1, "two"},
        {"hdr: last without line end", 1, "last without line end"},
        {"hdr: a\rb\n", 1, "a"},
        {"hdr: x SELFTEST y\n", 0, "untouched"},
        {" hdr: x\nhdr:x\nHDR: x\nhdr:  \n", 1, " "},
        {"game started\nbye\n", 0, "untouched"},
        {"", 0, "untouched"},
        {"hdr: \n", 1, ""},
    };
    for (const row &r : k_rows) {
        std::string text;
        EXPECT_EQ(last_of(r.log, text), r.found) << r.log;
        EXPECT_EQ(text, r.text) << r.log;
    }
}

// Pieces are at most 599 bytes, the 600-byte out buffer less its terminator, and each piece is
// judged as if it were a line.
TEST(HdrLog, LongLinesAreJudgedPieceByPiece)
{
    std::string text;
    // the second 599-byte piece of one long line begins with the prefix
    EXPECT_EQ(last_of(std::string(599, 'a') + "hdr: piece\n", text), 1);
    EXPECT_EQ(text, "piece");

    // a long hdr line keeps its first piece; the rest of the line is another piece
    EXPECT_EQ(last_of("hdr: " + std::string(700, 'b') + "\n", text), 1);
    // 594 is the 599-byte first piece minus the 5-byte "hdr: " prefix.
    EXPECT_EQ(text, std::string(594, 'b'));

    // SELFTEST beyond the first piece does not exclude it
    EXPECT_EQ(last_of("hdr: " + std::string(600, 'c') + "SELFTEST\n", text), 1);
    EXPECT_EQ(text, std::string(594, 'c'));
}
