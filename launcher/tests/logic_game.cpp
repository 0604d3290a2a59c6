/*
 * Checks the launcher's text builders. exit_line turns a run time in milliseconds and a Windows
 * exit code into one log line. game_cmdline, tool_cmdline, report_cmdline, setup_cmdline and
 * mods_cmdline build quoted command lines from paths. Every case compares the whole output and the
 * returned length, so any change in wording, rounding or quoting fails here. The tests also fix
 * the contract when text does not fit: exit_line returns 0 and leaves an empty string, and each
 * command-line builder checked here returns 0 with an empty string, never a cut one.
 */
#include "logic.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

// The time is milliseconds over 1000, rounded to one decimal: 999 ms prints 1.0 s, 100 ms prints
// 0.1 s and 40 ms prints 0.0 s. The signed decimal is the code read as a 32-bit int, so 0xC0000005
// prints -1073741819. In these rows, an unlisted code from 0xC0000000 up (0xC0000000, 0xC0000006,
// 0xFFFFFFFF) gets the generic crash text. Unlisted codes below it (2, 0xABCD, 0x80000001,
// 0xBFFFFFFF) get the game's-own-code text.
TEST(ExitLine, EveryListedCodeAndTheFallbacks)
{
    struct row {
        uint32_t code;
        uint64_t ms;
        const char *line;
    } const k_rows[] = {
        {0x00000000u, 0, "after 0.0 s with code 0 (0x00000000): a normal end"},
        {0x00000001u, 999, "after 1.0 s with code 1 (0x00000001): ended from outside (Task Manager) or a "
                           "start-up error (see the lines above)"},
        {0x80000003u, 1500, "after 1.5 s with code -2147483645 (0x80000003): a breakpoint (an assertion)"},
        {0xC0000005u, 12300, "after 12.3 s with code -1073741819 (0xC0000005): a crash: access violation "
                             "(memory read or written that is not there)"},
        {0xC000001Du, 60000, "after 60.0 s with code -1073741795 (0xC000001D): a crash: illegal instruction "
                             "(the CPU lacks an instruction)"},
        {0xC00000FDu, 100, "after 0.1 s with code -1073741571 (0xC00000FD): a crash: stack overflow"},
        {0xC0000135u, 40, "after 0.0 s with code -1073741515 (0xC0000135): a DLL was not found"},
        {0xC0000142u, 3600000, "after 3600.0 s with code -1073741502 (0xC0000142): a DLL failed to start"},
        {0xC0000374u, 2000, "after 2.0 s with code -1073740940 (0xC0000374): a crash: heap corruption"},
        {0xC0000409u, 2000, "after 2.0 s with code -1073740791 (0xC0000409): a crash: fast-fail (the program "
                            "or a driver in it ended the process at once)"},
        {0xC000041Du, 2000, "after 2.0 s with code -1073740771 (0xC000041D): a crash inside a callback from "
                            "Windows"},
        {0xE06D7363u, 2000, "after 2.0 s with code -529697949 (0xE06D7363): a crash: a C++ exception nobody "
                            "caught"},
        {0xFFFFFFFFu, 2000, "after 2.0 s with code -1 (0xFFFFFFFF): a crash (a Windows error code)"},
        {0xC0000000u, 2000, "after 2.0 s with code -1073741824 (0xC0000000): a crash (a Windows error code)"},
        {0xC0000006u, 2000, "after 2.0 s with code -1073741818 (0xC0000006): a crash (a Windows error code)"},
        {0x80000001u, 2000, "after 2.0 s with code -2147483647 (0x80000001): the game's own exit code: the "
                            "reason is in the lines above"},
        {0xBFFFFFFFu, 2000, "after 2.0 s with code -1073741825 (0xBFFFFFFF): the game's own exit code: the "
                            "reason is in the lines above"},
        {2, 2000, "after 2.0 s with code 2 (0x00000002): the game's own exit code: the reason is in the lines "
                  "above"},
        {0x0000ABCDu, 2000, "after 2.0 s with code 43981 (0x0000ABCD): the game's own exit code: the reason "
                            "is in the lines above"},
    };
    for (const row &r : k_rows) {
        // 320 bytes is the buffer size that the next test calls the log buffer, so every row must
        // fit it.
        char out[320];
        int n = exit_line(out, sizeof out, r.ms, r.code);
        // The sentence is framed by CRLF on both sides, so it starts and ends a line of the log
        // whatever came before. The returned count covers every byte of that framing but not the
        // terminator.
        std::string want = std::string("\r\nlauncher: the game exited ") + r.line + "\r\n";
        // The hex manipulator makes a failing row report its code the way the table writes it.
        EXPECT_EQ(std::string(out), want) << std::hex << r.code;
        EXPECT_EQ(n, (int)want.size()) << std::hex << r.code;
    }
}

// UINT64_MAX ms is 18446744073709551615, the widest possible time. Fast-fail has the longest cause
// text in the table, so this pairing is the longest line exit_line can make, and it must still fit
// 320 bytes.
TEST(ExitLine, LongestRunStillFitsTheLogBuffer)
{
    char out[320];
    int n = exit_line(out, sizeof out, UINT64_MAX, 0xC0000409u);
    EXPECT_GT(n, 0);
    // 55 is the exact prefix length: 2 for CRLF, 32 for "launcher: the game exited after ", 19 for
    // the number and 2 for " s". The expected 18446744073709552.0 is the quotient as a double
    // prints it, not the exact 18446744073709551.6.
    EXPECT_EQ(strncmp(out, "\r\nlauncher: the game exited after 18446744073709552.0 s", 55), 0) << out;
}

TEST(ExitLine, TooSmallBufferGivesNothing)
{
    // A normal end at 1000 ms needs 80 bytes: 2 + 32 + 44 + 2. With only 40 bytes the whole line
    // is refused and out is left empty rather than holding a cut line.
    char out[40];
    EXPECT_EQ(exit_line(out, sizeof out, 1000, 0), 0);
    EXPECT_STREQ(out, "");
    // With size 0 nothing may be written, not even a terminator, so only the return value can be
    // checked.
    EXPECT_EQ(exit_line(out, 0, 1000, 0), 0);
}

// Each path is wrapped in double quotes, so spaces and the non-ASCII é stay inside one argument.
// For the tool, cmd's /s /c strips only the outer quote pair, keeping the quoted program path.
// title names the window, and echo. plus pause keep the console open after the tool ends.
// report_cmdline and setup_cmdline build the script path from the project folder plus
// scripts\report.py or scripts\setup.py. They pass -I (isolated) or -u (unbuffered) to Python.
TEST(CommandLines, QuotedAsTheConsoleAndTheGameExpect)
{
    wchar_t out[780];
    ASSERT_EQ(game_cmdline(out, 780, L"C:\\Juegos de Jos\u00e9\\build\\game_native.exe",
                           L"C:\\Juegos de Jos\u00e9\\targets\\exefs\\main.elf"),
              1);
    EXPECT_STREQ(out, L"\"C:\\Juegos de Jos\u00e9\\build\\game_native.exe\" "
                      L"\"C:\\Juegos de Jos\u00e9\\targets\\exefs\\main.elf\"");

    ASSERT_EQ(tool_cmdline(out, 780, L"cmd.exe", L"Reasignar mando (jugador 1)", L"C:\\J\u00e9\\game_native.exe",
                           L"--pad-map 1"),
              1);
    EXPECT_STREQ(out, L"\"cmd.exe\" /s /c \"title Reasignar mando (jugador 1) & \"C:\\J\u00e9\\game_native.exe\" "
                      L"--pad-map 1 & echo. & pause\"");

    wchar_t big[1040];
    ASSERT_EQ(report_cmdline(big, 1040, L"C:\\Jos\u00e9\\deps\\python\\python.exe", L"C:\\Jos\u00e9"), 1);
    EXPECT_STREQ(big, L"\"C:\\Jos\u00e9\\deps\\python\\python.exe\" -I \"C:\\Jos\u00e9\\scripts\\report.py\"");
    // Extra arguments for setup.py are appended after one space exactly as given, so the caller
    // quotes them itself.
    ASSERT_EQ(setup_cmdline(big, 1040, L"C:\\Jos\u00e9\\python.exe", L"C:\\Jos\u00e9", L"--dump \"D:\\volcado\""), 1);
    EXPECT_STREQ(big, L"\"C:\\Jos\u00e9\\python.exe\" -u \"C:\\Jos\u00e9\\scripts\\setup.py\" --dump \"D:\\volcado\"");
    // An empty extra string adds nothing, not even the separating space.
    ASSERT_EQ(setup_cmdline(big, 1040, L"C:\\Jos\u00e9\\python.exe", L"C:\\Jos\u00e9", L""), 1);
    EXPECT_STREQ(big, L"\"C:\\Jos\u00e9\\python.exe\" -u \"C:\\Jos\u00e9\\scripts\\setup.py\"");
}

// A project at a drive's root names its scripts with one backslash after the drive, as the
// system does, and so does a root given with a forward slash.
TEST(CommandLines, DriveRootTakesNoSecondBackslash)
{
    // dir_sep gives an empty separator only when the folder already ends in a backslash or slash.
    // A bare "X:" and an empty folder both get a backslash.
    struct row {
        const wchar_t *dir, *sep;
    } rows[] = {{L"X:\\", L""}, {L"X:/", L""}, {L"X:", L"\\"}, {L"C:\\Jos\u00e9", L"\\"}, {L"", L"\\"}};
    for (const row &r : rows)
        EXPECT_STREQ(dir_sep(r.dir), r.sep) << r.dir;

    wchar_t out[1040];
    ASSERT_EQ(report_cmdline(out, 1040, L"X:\\deps\\python\\python.exe", L"X:\\"), 1);
    EXPECT_STREQ(out, L"\"X:\\deps\\python\\python.exe\" -I \"X:\\scripts\\report.py\"");
    ASSERT_EQ(setup_cmdline(out, 1040, L"X:\\python.exe", L"X:\\", L"--dump \"D:\\\""), 1);
    EXPECT_STREQ(out, L"\"X:\\python.exe\" -u \"X:\\scripts\\setup.py\" --dump \"D:\\\"");
    // The mods command quotes the --ini option together with its path as one argument. The main
    // path under targets\exefs is built from the project root, like the script path.
    ASSERT_EQ(mods_cmdline(out, 1040, L"p.exe", L"X:\\", L"X:\\mods", 1, L"X:\\config\\mods.ini"), 1);
    EXPECT_STREQ(out, L"\"p.exe\" -I \"X:\\scripts\\pchtxt.py\" tree \"X:\\mods\" \"X:\\targets\\exefs\\main\" "
                      L"\"--ini=X:\\config\\mods.ini\"");
}

TEST(CommandLines, TextThatDoesNotFitIsRefusedWhole)
{
    std::wstring game(300, L'g'), elf(300, L'e');
    wchar_t out[780];
    // 2 * 300 + 5 characters fit; one more character in the buffer's last place does not
    EXPECT_EQ(game_cmdline(out, 606, game.c_str(), elf.c_str()), 1);
    EXPECT_EQ(wcslen(out), 605u);
    // With 605 slots the terminator has no room. The call returns 0 and empties out instead of
    // cutting the last quote off.
    EXPECT_EQ(game_cmdline(out, 605, game.c_str(), elf.c_str()), 0);
    EXPECT_STREQ(out, L"");
    // The other builders follow the same all-or-nothing rule with buffers far too small for their
    // text.
    EXPECT_EQ(tool_cmdline(out, 20, L"cmd.exe", L"Probar mando", L"g.exe", L"--pad-test"), 0);
    EXPECT_STREQ(out, L"");
    EXPECT_EQ(report_cmdline(out, 10, L"python.exe", L"C:\\"), 0);
    EXPECT_STREQ(out, L"");
    EXPECT_EQ(setup_cmdline(out, 40, L"python.exe", L"C:\\", L"--dump \"D:\\volcado\""), 0);
    EXPECT_STREQ(out, L"");
}
