// Texts of the game start: the exit line the launcher appends to the game's log and the
// command lines of the game, its controller tools and the project's scripts.
#include "logic.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

// Pairs an exit code with the English text that exit_meaning gives for it.
struct exit_name {
    uint32_t code;
    const char *meaning;
};

static const exit_name k_exits[] = {
    {0x00000000u, "a normal end"},
    {0x00000001u, "ended from outside (Task Manager) or a start-up error (see the lines above)"},
    {0x80000003u, "a breakpoint (an assertion)"},
    {0xC0000005u, "a crash: access violation (memory read or written that is not there)"},
    {0xC000001Du, "a crash: illegal instruction (the CPU lacks an instruction)"},
    {0xC00000FDu, "a crash: stack overflow"},
    {0xC0000135u, "a DLL was not found"},
    {0xC0000142u, "a DLL failed to start"},
    {0xC0000374u, "a crash: heap corruption"},
    {0xC0000409u, "a crash: fast-fail (the program or a driver in it ended the process at once)"},
    {0xC000041Du, "a crash inside a callback from Windows"},
    {0xE06D7363u, "a crash: a C++ exception nobody caught"},
};

// Exact table matches come first. Any other code with both top bits set, such as 0xC0000017,
// counts as a Windows error. Anything below 0xC0000000, such as 3, is left to the game's log.
const char *exit_meaning(uint32_t code)
{
    for (const exit_name &e : k_exits)
        if (e.code == code)
            return e.meaning;
    if (code >= 0xC0000000u)
        return "a crash (a Windows error code)";
    return "the game's own exit code: the reason is in the lines above";
}

int exit_line(char *out, size_t n, uint64_t ms, uint32_t code)
{
    if (!n)
        return 0;
    // The decimal is the code read as signed 32 bits, as Windows reports NTSTATUS values.
    int r = snprintf(out, n, "\r\nlauncher: the game exited after %.1f s with code %ld (0x%08lX): %s\r\n",
                     (double)ms / 1000.0, (long)(int32_t)code, (unsigned long)code, exit_meaning(code));
    // snprintf returns the full length it wanted, so r >= n means the line was cut; it is then
    // emptied rather than appended in part. For 0xC0000005 the decimal printed is -1073741819.
    if (r <= 0 || (size_t)r >= n) {
        out[0] = 0;
        return 0;
    }
    return r;
}

int fit(wchar_t *out, size_t n, const wchar_t *fmt, ...)
{
    if (!n)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    // vswprintf returns a negative value when the text does not fit, and the buffer may then lack
    // a terminator, which the next lines supply before the check.
    int r = vswprintf(out, n, fmt, ap);
    va_end(ap);
    out[n - 1] = 0;
    if (r < 0 || (size_t)r >= n) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

const wchar_t *dir_sep(const wchar_t *dir)
{
    size_t n = wcslen(dir);
    // An empty folder also gets a backslash. "C:\" and "C:/" get none, and "C:\games" gets one.
    return n && (dir[n - 1] == L'\\' || dir[n - 1] == L'/') ? L"" : L"\\";
}

int game_cmdline(wchar_t *out, size_t n, const wchar_t *game, const wchar_t *elf)
{
    return fit(out, n, L"\"%ls\" \"%ls\"", game, elf);
}

int tool_cmdline(wchar_t *out, size_t n, const wchar_t *shell, const wchar_t *title, const wchar_t *game,
                 const wchar_t *args)
{
    // With /s, cmd strips only the first and last quote of the text after /c, so the quotes around
    // the game path stay. echo. and pause keep the window open after the game ends.
    return fit(out, n, L"\"%ls\" /s /c \"title %ls & \"%ls\" %ls & echo. & pause\"", shell, title, game, args);
}

int report_cmdline(wchar_t *out, size_t n, const wchar_t *python, const wchar_t *root)
{
    return fit(out, n, L"\"%ls\" -I \"%ls%lsscripts\\report.py\"", python, root, dir_sep(root));
}

int setup_cmdline(wchar_t *out, size_t n, const wchar_t *python, const wchar_t *root, const wchar_t *args)
{
    // The space is added only for non-empty args, so no trailing blank follows the script path;
    // args must not be null.
    return fit(out, n, L"\"%ls\" -u \"%ls%lsscripts\\setup.py\"%ls%ls", python, root, dir_sep(root),
               args[0] ? L" " : L"", args);
}
