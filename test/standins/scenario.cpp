// The scenario language: one directive a line, read from the file that the
// launcher believes is a Python script or the converted game program.
#include "standin.h"

#include <windows.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>

// A number in decimal, or in hexadecimal after "0x".
static unsigned long number(const std::string &s)
{
    // Leading blanks are skipped, and strtoul stops at the first character that is not a digit, so
    // "40 ms" gives 40, "0x10" gives 16, and an empty or non-numeric text gives 0.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        i++;
    if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0)
        return strtoul(s.c_str() + i + 2, nullptr, 16);
    return strtoul(s.c_str() + i, nullptr, 10);
}

// \n \r \t \\ and \xHH; a backslash before anything else stands for itself.
static std::string unescape(const std::string &t)
{
    // A lone backslash at the very end is copied as it is. The test text "C:\Juegos\\new" keeps
    // the backslash before J, because J is not an escape letter, and folds the doubled one into a
    // single backslash.
    std::string r;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '\\' || i + 1 >= t.size()) {
            r += t[i];
            continue;
        }
        char c = t[i + 1];
        if (c == 'n' || c == 'r' || c == 't' || c == '\\') {
            r += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : '\\';
            i++;
        } else if (c == 'x' && i + 3 < t.size() && isxdigit((unsigned char)t[i + 2]) &&
                   isxdigit((unsigned char)t[i + 3])) {
            r += (char)strtoul(t.substr(i + 2, 2).c_str(), nullptr, 16);
            i += 3;
        } else {
            // i is not advanced here, so the character after the backslash is handled normally on
            // the next iteration.
            r += '\\';
        }
    }
    return r;
}

// Splits off one token: a "quoted" path may hold blanks. `rest` gets what
// follows the single blank after the token.
static std::string token(const std::string &line, std::string &rest)
{
    // Only one separator character is dropped. For "out  two blanks", `rest` is " two blanks", and
    // the output keeps that leading blank.
    size_t i = 0;
    std::string t;
    if (!line.empty() && line[0] == '"') {
        size_t end = line.find('"', 1);
        if (end == std::string::npos)
            end = line.size();
        t = line.substr(1, end - 1);
        // end + 1 is the separator after the closing quote. If the quote is missing, end is
        // line.size(), i goes past the end, and `rest` comes back empty.
        i = end + 1;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            i++;
        t = line.substr(0, i);
    }
    rest = i < line.size() ? line.substr(i + 1) : std::string();
    return t;
}

// Each line is its number, a blank, and 'x' padding up to `width`, then a newline, so each line is
// width + 1 bytes. flood 2000 99 gives 2000 lines of 100 bytes, starting "1 xx". Output goes out
// in chunks of about 64 KiB.
static void flood(unsigned long lines, unsigned long width)
{
    std::string buf;
    buf.reserve(70000);
    for (unsigned long n = 1; n <= lines; n++) {
        std::string line = std::to_string(n) + " ";
        line.resize(width, 'x');
        buf += line;
        buf += '\n';
        if (buf.size() >= 65536) {
            emit_out(buf);
            buf.clear();
        }
    }
    emit_out(buf);
}

// Writes `count` bytes by repeating the pattern over and over. fill 10000 0123456789 ends in
// "0123456789" because 10000 is a multiple of 10. An empty pattern becomes "x".
static void fill(unsigned long count, std::string pattern)
{
    if (pattern.empty())
        pattern = "x";
    std::string buf;
    buf.reserve(count);
    for (unsigned long i = 0; i < count; i++)
        buf += pattern[i % pattern.size()];
    emit_out(buf);
}

// Checks every 10 ms. A limit of 0 means wait forever. When the limit runs out it returns quietly,
// so the scenario simply goes on. The unsigned subtraction still works when GetTickCount wraps
// around.
static void wait_file(const std::wstring &path, unsigned long limit_ms)
{
    DWORD t0 = GetTickCount();
    while (!exists(path)) {
        if (limit_ms && GetTickCount() - t0 >= limit_ms)
            return;
        Sleep(10);
    }
}

// The grandchild is this program again, sleeping; with `inherit` it keeps
// our standard handles (and so the output pipe) open while it lives.
static void spawn(unsigned long ms, bool inherit)
{
    // g_root is passed along, so the sleeper's record lands in the same standin-records folder. A
    // time of 0 makes the sleeper sleep without end.
    wchar_t cmd[2048];
    swprintf(cmd, 2048, L"\"%ls\" --standin-sleep %lu \"%ls\"", g_self.c_str(), ms, g_root.c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (!inherit)
        si.dwFlags = STARTF_USESTDHANDLES;  // null handles: nothing of ours stays open in it
    PROCESS_INFORMATION pi = {};
    // Without inheritance, the child also gets DETACHED_PROCESS, so it holds neither our console
    // nor our pipes, and the reader can see end of output while the grandchild still lives.
    if (!CreateProcessW(g_self.c_str(), cmd, nullptr, nullptr, inherit, inherit ? 0 : DETACHED_PROCESS, nullptr,
                        nullptr, &si, &pi)) {
        emit_err("stand-in: spawn failed\n");
        return;
    }
    // The "spawn <pid>" record line is how tests find the grandchild.
    record_line("spawn", std::to_string(pi.dwProcessId));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// One directive; false for an unknown word.
static bool directive(const std::string &word, const std::string &rest)
{
    // `more` takes what follows the first argument. Plain "spawn" inherits our handles;
    // "spawn-detached" does not. "exit" never returns here, because finish ends the process.
    std::string more;
    if (word == "out")
        emit_out(unescape(rest) + "\n");
    else if (word == "err")
        emit_err(unescape(rest) + "\n");
    else if (word == "raw")
        emit_out(unescape(rest));
    else if (word == "rawerr")
        emit_err(unescape(rest));
    else if (word == "fill") {
        std::string n = token(rest, more);
        fill(number(n), unescape(more));
    } else if (word == "flood") {
        std::string n = token(rest, more);
        flood(number(n), number(more));
    } else if (word == "close-output")
        close_output();
    else if (word == "sleep")
        Sleep(number(rest));
    else if (word == "wait-file") {
        std::string p = token(rest, more);
        wait_file(resolve(wide(p)), number(more));
    } else if (word == "write" || word == "append") {
        std::string p = token(rest, more);
        write_file(resolve(wide(p)), unescape(more), word == "append");
    } else if (word == "copy") {
        std::string tail;
        std::string from = token(rest, more);
        // Anything after the second path is ignored.
        std::string to = token(more, tail);
        copy_file(resolve(wide(from)), resolve(wide(to)));
    } else if (word == "mkdir")
        mkdirs(resolve(wide(token(rest, more))));
    else if (word == "remove")
        DeleteFileW(resolve(wide(token(rest, more))).c_str());
    else if (word == "spawn" || word == "spawn-detached")
        spawn(number(rest), word == "spawn");
    else if (word == "exit")
        finish(number(rest));
    else if (word == "step" || word == "ok" || word == "fail")
        step_line((int)number(rest), word == "step" ? " ..." : word == "ok" ? ": ok" : ": FAILED");
    else if (word == "counter") {
        std::string d = token(rest, more);
        counter_line(number(d), number(more));
    } else if (word == "compile") {
        std::string t = token(rest, more);
        // compile prints one counter line per unit, with a pause of `ms` after each one.
        unsigned long total = number(t), ms = number(more);
        for (unsigned long i = 1; i <= total; i++) {
            counter_line(i, total);
            Sleep(ms);
        }
    } else if (word == "build")
        do_build(rest.empty() ? 40 : number(rest));
    else if (word == "state")
        do_state();
    else if (word == "outputs")
        do_outputs();
    else if (word == "art")
        do_art();
    else if (word == "seed")
        do_seed();
    else if (word == "report")
        do_report();
    else if (word == "tree")
        do_tree();
    else if (word == "game")
        do_game();
    else
        return false;
    return true;
}

void scenario_run(const std::string &text, const char *fallback)
{
    bool any = false;
    size_t at = 0;
    int number_of_line = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        number_of_line++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos || line[lead] == '#')
            continue;
        line = line.substr(lead);
        std::string rest;
        std::string word = token(line, rest);
        any = true;
        if (!directive(word, rest)) {
            char msg[160];
            snprintf(msg, sizeof msg, "stand-in: unknown directive '%.60s' on line %d\n", word.c_str(),
                     number_of_line);
            emit_err(msg);
            finish(70);
        }
    }
    // The fallback runs only when no directive was found at all, so a file of only comments counts
    // as empty. Its result is ignored.
    if (!any && fallback) {
        std::string rest;
        std::string word = token(fallback, rest);
        directive(word, rest);
    }
}
