#include "logic.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

void collect(const char *line, void *ctx)
{
    ((std::vector<std::string> *)ctx)->push_back(line);
}

std::vector<std::string> assemble(const std::string &out, size_t chunk)
{
    static line_acc a;
    a.len = 0;
    std::vector<std::string> lines;
    for (size_t i = 0; i < out.size(); i += chunk)
        line_feed(&a, out.data() + i, std::min(chunk, out.size() - i), collect, &lines);
    line_finish(&a, collect, &lines);
    return lines;
}

}  // namespace

TEST(LineAssembly, TableInAnyChunking)
{
    const std::string x8191(8191, 'x'), y1809(1809, 'y');
    struct row {
        std::string out;
        std::vector<std::string> lines;
    } const k_rows[] = {
        {"a\rb\n", {"ab"}},                       // CR inside a line is dropped
        {"\r\n", {""}},                           // a line of a CR alone is empty
        {"a\n\nb\n", {"a", "", "b"}},             // empty lines are posted as such
        {"last", {"last"}},                       // no final LF: still posted
        {"a\nb", {"a", "b"}},
        {"", {}},                                 // nothing at all: no line
        {"\r", {}},                               // only a CR: nothing left to post
        {"a\r\n\r\n", {"a", ""}},
        {x8191 + y1809 + "\n", {x8191, y1809}},   // 10,000 bytes: 8191 + 1809
        {x8191 + "\n", {x8191}},                  // exactly full: no empty piece after it
        {x8191 + "z\n", {x8191, "z"}},
        {x8191 + x8191 + "\n", {x8191, x8191}},
        {x8191 + x8191, {x8191, x8191}},
        {"\xc3\xa9\xff\n", {"\xc3\xa9\xff"}},     // bytes pass as they are
    };
    for (const row &r : k_rows)
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096)})
            EXPECT_EQ(assemble(r.out, chunk), r.lines) << "row " << (&r - k_rows) << " chunk " << chunk;
}

TEST(LineAssembly, CutFallsAfter8191BytesWhateverTheyAre)
{
    std::string out(8190, 'a');
    out += "\xc3\xa9tail\n";  // a two-byte sequence across the cut
    std::vector<std::string> lines = assemble(out, 4096);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 8191u);
    EXPECT_EQ(lines[0].back(), '\xc3');
    EXPECT_EQ(lines[1], "\xa9tail");
}

namespace {

// The command-line parsing of Microsoft's C runtime, written from its documented rules, to read
// back what arg_quote wrote.
std::vector<std::wstring> parse_args(const std::wstring &cmd)
{
    std::vector<std::wstring> args;
    size_t i = 0;
    for (;;) {
        while (i < cmd.size() && (cmd[i] == L' ' || cmd[i] == L'\t'))
            i++;
        if (i >= cmd.size())
            return args;
        std::wstring a;
        bool quoted = false;
        while (i < cmd.size() && (quoted || (cmd[i] != L' ' && cmd[i] != L'\t'))) {
            size_t slashes = 0;
            while (i < cmd.size() && cmd[i] == L'\\') {
                slashes++;
                i++;
            }
            if (i < cmd.size() && cmd[i] == L'"') {
                a.append(slashes / 2, L'\\');
                if (slashes % 2) {
                    a += L'"';
                } else if (quoted && i + 1 < cmd.size() && cmd[i + 1] == L'"') {
                    a += L'"';
                    i++;
                } else {
                    quoted = !quoted;
                }
                i++;
            } else {
                a.append(slashes, L'\\');
                if (i < cmd.size() && (quoted || (cmd[i] != L' ' && cmd[i] != L'\t')))
                    a += cmd[i++];
            }
        }
        args.push_back(a);
    }
}

}  // namespace

TEST(ArgQuote, WindowsRulesReadBackExactly)
{
    struct row {
        const wchar_t *arg, *quoted;
    } const k_rows[] = {
        {L"D:\\", L"\"D:\\\\\""},                                           // drive root
        {L"C:\\Juegos de Jos\u00e9\\volcado", L"\"C:\\Juegos de Jos\u00e9\\volcado\""},
        {L"", L"\"\""},
        {L"\\\\srv\\share\\dump", L"\"\\\\srv\\share\\dump\""},             // leading ones stay single
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a\\\\", L"\"a\\\\\\\\\""},
        {L"a b\\c", L"\"a b\\c\""},
    };
    for (const row &r : k_rows) {
        wchar_t out[64];
        size_t n = arg_quote(out, 64, r.arg);
        EXPECT_STREQ(out, r.quoted);
        EXPECT_EQ(n, wcslen(r.quoted));
        std::vector<std::wstring> back = parse_args(std::wstring(L"--dump ") + out);
        ASSERT_EQ(back.size(), 2u) << "row " << (&r - k_rows);
        EXPECT_EQ(back[1], r.arg) << "row " << (&r - k_rows);
    }
}

TEST(ArgQuote, RefusesWhatDoesNotFit)
{
    wchar_t out[7];
    EXPECT_EQ(arg_quote(out, 7, L"D:\\"), 6u);  // "D:\\" and the terminator
    EXPECT_EQ(arg_quote(out, 6, L"D:\\"), 0u);
    EXPECT_STREQ(out, L"");
}

namespace {

struct poster {
    int fail_first;   // posts that fail before one succeeds
    int alive_until;  // pauses after which the receiver is gone
    int posts, pauses;
};

int try_post(void *c)
{
    poster *p = (poster *)c;
    return ++p->posts > p->fail_first;
}
int receiver_alive(void *c)
{
    poster *p = (poster *)c;
    return p->pauses < p->alive_until;
}
void count_pause(void *c)
{
    ((poster *)c)->pauses++;
}

}  // namespace

TEST(PostRetry, KeepsTryingWhileTheReceiverLives)
{
    struct row {
        int fail_first, alive_until;
        int result, posts, pauses;
    } const k_rows[] = {
        {0, 0, 1, 1, 0},          // first post goes through
        {3, 100, 1, 4, 3},        // a full queue drains: the line still arrives
        {100000, 5, 0, 6, 5},     // receiver gone meanwhile: given up, no endless loop
        {5, 0, 0, 1, 0},          // receiver already gone: dropped at once
    };
    for (const row &r : k_rows) {
        poster p = {r.fail_first, r.alive_until, 0, 0};
        EXPECT_EQ(post_retry(try_post, receiver_alive, count_pause, &p), r.result) << "row " << (&r - k_rows);
        EXPECT_EQ(p.posts, r.posts) << "row " << (&r - k_rows);
        EXPECT_EQ(p.pauses, r.pauses) << "row " << (&r - k_rows);
    }
}

TEST(StepLine, MarkerAndVerdict)
{
    struct row {
        const wchar_t *line;
        int is_step, n, state;
    } const k_rows[] = {
        {L"[1/10] Comprobar las herramientas incluidas ...", 1, 1, step_running},
        {L"[7/10] Compilar: ok", 1, 7, step_done},
        {L"[10/10] Autoprueba: FAILED", 1, 10, step_failed},
        {L"[3/10] x: ok pero: FAILED", 1, 3, step_failed},      // FAILED wins over ok
        {L"[3/10] x ...: ok", 1, 3, step_done},                 // ok wins over " ..."
        {L"[ 5/10] y ...", 1, 5, step_running},                 // blank before the number counts
        {L"[+5/ 10]: ok", 1, 5, step_done},                     // a sign, a blank before the total
        {L"[05/010]: ok", 1, 5, step_done},
        {L"[5/10 ]: ok", 0, 0, 0},                              // blank before ] does not
        {L"[5 /10]: ok", 0, 0, 0},
        {L"[0/10]: ok", 0, 0, 0},
        {L"[11/10]: ok", 0, 0, 0},
        {L"[5/9]: ok", 0, 0, 0},
        {L"[/10]: ok", 0, 0, 0},
        {L"[4294967301/10]: ok", 0, 0, 0},                      // no wrap-around into 1..10
        {L" [5/10]: ok", 0, 0, 0},
        {L"5/10: ok", 0, 0, 0},
        {L"", 0, 0, 0},
        {L"[5/10] compilando", 1, 5, -1},                       // a marker without verdict
        {L"[5/10]...", 1, 5, -1},                               // no blank before the dots
        {L"[5/10] x : OK", 1, 5, -1},                           // case-sensitive
        {L"[5/10]: ok", 1, 5, step_done},                       // searched from the ] on
        {L": ok [5/10]", 0, 0, 0},
    };
    for (const row &r : k_rows) {
        int n = 0, state = 0;
        EXPECT_EQ(step_parse(r.line, &n, &state), r.is_step) << "row " << (&r - k_rows);
        if (r.is_step) {
            EXPECT_EQ(n, r.n) << "row " << (&r - k_rows);
            EXPECT_EQ(state, r.state) << "row " << (&r - k_rows);
        }
    }
}

TEST(StepApply, RunningCompletesEarlierPendingSteps)
{
    int s[step_count] = {step_pending, step_pending, step_pending, step_pending, step_pending,
                         step_pending, step_pending, step_pending, step_pending, step_pending};
    EXPECT_EQ(step_apply(s, 5, step_running), 0x1Fu);
    const int want1[step_count] = {2, 2, 2, 2, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int>(s, s + 10), std::vector<int>(want1, want1 + 10));

    s[1] = step_failed;
    s[2] = step_running;
    s[5] = step_pending;
    EXPECT_EQ(step_apply(s, 8, step_running), (1u << 7) | (1u << 5) | (1u << 6));
    const int want2[step_count] = {2, 3, 1, 2, 1, 2, 2, 1, 0, 0};  // failed and running stay
    EXPECT_EQ(std::vector<int>(s, s + 10), std::vector<int>(want2, want2 + 10));

    EXPECT_EQ(step_apply(s, 2, step_done), 1u << 1);  // any transition is taken
    EXPECT_EQ(s[1], step_done);
    EXPECT_EQ(step_apply(s, 9, step_failed), 1u << 8);  // failing completes nothing
    EXPECT_EQ(s[8], step_failed);
    EXPECT_EQ(s[9], step_pending);
}

TEST(Progress, WeightedByStepsAndCompilePerMille)
{
    struct row {
        int states[step_count];
        int compile, pos;
    } const k_rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 900, 0},
        {{2, 2, 2, 2, 2, 2, 1, 0, 0, 0}, 500, 513},   // (18 + 120) * 1000 / 269
        {{2, 2, 2, 2, 2, 2, 1, 0, 0, 0}, 0, 66},
        {{2, 2, 2, 2, 2, 2, 1, 0, 0, 0}, 1000, 959},
        {{2, 2, 2, 2, 2, 2, 3, 0, 0, 0}, 500, 66},    // a failed compile adds nothing
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, 1000},
        {{1, 3, 1, 1, 1, 1, 0, 1, 1, 2}, 500, 7},     // running and failed count nothing
        {{2, 2, 2, 2, 2, 2, 1, 0, 0, 0}, -5000, 0},   // a nonsense count cannot go below 0
    };
    for (const row &r : k_rows)
        EXPECT_EQ(progress_pos(r.states, r.compile), r.pos) << "row " << (&r - k_rows);
}

TEST(StepLabel, GlyphThreeBlanksName)
{
    wchar_t out[96];
    step_label(out, 0, step_pending);
    EXPECT_STREQ(out, L"\u25cb   Comprobar las herramientas incluidas");
    step_label(out, 6, step_running);
    EXPECT_STREQ(out, L"\u25b6   Compilarlo (el paso m\u00e1s largo)");
    step_label(out, 3, step_done);
    EXPECT_STREQ(out, L"\u2713   Aplicar tus mods de c\u00f3digo (si hay)");
    step_label(out, 9, step_failed);
    EXPECT_STREQ(out, L"\u2717   Autoprueba");
    int sum = 0;
    for (int w : k_step_weight)
        sum += w;
    EXPECT_EQ(sum, weight_total);
}

TEST(DumpTrim, QuotesBlanksAndTrailingBackslashes)
{
    struct row {
        const wchar_t *text, *dump;
    } const k_rows[] = {
        {L"\"C:\\Juegos de Jos\u00e9\\volcado\"", L"C:\\Juegos de Jos\u00e9\\volcado"},
        {L"  C:\\dump\\  ", L"C:\\dump"},
        {L"C:\\dump\\\\\\", L"C:\\dump"},
        {L"D:\\", L"D:\\"},                 // a drive root keeps its backslash
        {L"\"D:\\\"", L"D:\\"},
        {L"D:\\\\", L"D:\\"},
        {L"D:\\ \"", L"D:\\"},
        {L"ab\\", L"ab\\"},                 // three or fewer: kept as they are
        {L"a \"", L"a \""},
        {L"abcd\"\"", L"abcd"},
        {L"\" \" ", L""},
        {L"", L""},
        {L"C:\\a b", L"C:\\a b"},
    };
    for (const row &r : k_rows) {
        wchar_t out[dump_cap];
        EXPECT_EQ(dump_trim(r.text, out), 1);
        EXPECT_STREQ(out, r.dump) << "row " << (&r - k_rows);
    }
}

// What is left after trimming is taken whole or not at all: cut, it would name another folder.
TEST(DumpTrim, LongerThan259CharactersIsRefusedNotCut)
{
    const std::wstring folder = L"C:\\" + std::wstring(256, L'v');  // 259 characters
    struct row {
        std::wstring text;
        int fits;
    } const k_rows[] = {
        {folder, 1},
        {L"  \"" + folder + L"\\\" ", 1},  // the trimmed blanks, quotes and backslash do not count
        {folder + L"w", 0},
        {folder + L"\\otra", 0},           // cut at 259 this would be the folder above
    };
    for (const row &r : k_rows) {
        wchar_t out[dump_cap] = L"x";
        EXPECT_EQ(dump_trim(r.text.c_str(), out), r.fits) << "row " << (&r - k_rows);
        EXPECT_EQ(std::wstring(out), r.fits ? folder : L"") << "row " << (&r - k_rows);
    }
}

namespace {

std::map<std::wstring, int> g_fs;  // path -> 0 file, 1 folder

int fake_kind(const wchar_t *path)
{
    auto it = g_fs.find(path);
    return it == g_fs.end() ? -1 : it->second;
}

}  // namespace

TEST(DumpVerdict, FirstApplyingTestWins)
{
    struct row {
        std::map<std::wstring, int> fs;
        const wchar_t *dump;
        int verdict;
    } const k_rows[] = {
        {{}, L"", dump_none},
        {{}, L"C:\\v", dump_missing},
        {{{L"C:\\v", 0}}, L"C:\\v", dump_missing},                                          // a file
        {{{L"C:\\v", 1}, {L"C:\\v\\main.npdm", 0}, {L"C:\\v\\exefs\\main", 0}, {L"C:\\v\\romfs", 1}},
         L"C:\\v", dump_exefs},                                                              // npdm wins
        {{{L"C:\\v", 1}, {L"C:\\v\\data000.cpk", 1}}, L"C:\\v", dump_romfs},
        {{{L"C:\\v", 1}, {L"C:\\v\\romfs", 1}}, L"C:\\v", dump_nomain},
        {{{L"C:\\v", 1}, {L"C:\\v\\exefs\\main", 1}}, L"C:\\v", dump_noromfs},
        {{{L"C:\\v", 1}, {L"C:\\v\\exefs\\main", 0}, {L"C:\\v\\romfs", 0}}, L"C:\\v", dump_noromfs},
        {{{L"C:\\v", 1}, {L"C:\\v\\exefs\\main", 0}, {L"C:\\v\\romfs", 1}}, L"C:\\v", dump_good},
        {{{L"D:\\", 1}, {L"D:\\\\exefs\\main", 0}, {L"D:\\\\romfs", 1}}, L"D:\\", dump_good},
    };
    for (const row &r : k_rows) {
        g_fs = r.fs;
        EXPECT_EQ(dump_verdict(r.dump, fake_kind), r.verdict) << "row " << (&r - k_rows);
    }
    EXPECT_STREQ(k_dump_text[dump_good],
                 L"\u2713  exefs\\ y romfs\\ encontrados. Pulsa Compilar: antes se comprueba la versi\u00f3n exacta "
                 L"del juego.");
}

TEST(DumpDecode, ValueOfTheDumpKey)
{
    struct row {
        const char *json;
        int found;
        std::vector<unsigned> units;
    } const k_rows[] = {
        {"{\"dump\": \"C:\\\\Juegos\\\\v\"}", 1, {'C', ':', '\\', 'J', 'u', 'e', 'g', 'o', 's', '\\', 'v'}},
        {"{\"dump\": \"Jos\\u00e9\"}", 1, {'J', 'o', 's', 0xE9}},
        {"{\"dump\": \"Jos\xc3\xa9\"}", 1, {'J', 'o', 's', 0xC3, 0xA9}},             // raw bytes one by one
        {"{\"dump\": \"\\ud83c\\udfae\"}", 1, {0xD83C, 0xDFAE}},                    // a pair as its two units
        {"{\"dump\":\"C:\\\\v\"}", 0, {}},                                         // no blank: not recognised
        {"{\"dump\" : \"C:\\\\v\"}", 0, {}},
        {"{\"mods\": \"x\"}", 0, {}},
        {"{\"dump\": \"\"}", 1, {}},
        {"{\"dump\": \"a\\\"b\\/c\\nd\"}", 1, {'a', '"', 'b', '/', 'c', 'n', 'd'}},
        {"{\"dump\": \"ab\\u0000cd\"}", 1, {'a', 'b'}},                           // a unit of 0 ends it
        {"{\"dump\": \"a\\u00zzb\"}", 1, {'a'}},                                  // hex stops at z: 0
        {"{\"dump\": \"a\\u4", 1, {'a', 'u', '4'}},                              // cut-off escape
        {"{\"dump\": \"a\\", 1, {'a', '\\'}},                                    // backslash last
        {"{\"dump\": \"abc", 1, {'a', 'b', 'c'}},                                // no closing quote
        {"x \"dump\": \"first\" \"dump\": \"second\"", 1, {'f', 'i', 'r', 's', 't'}},
    };
    for (const row &r : k_rows) {
        wchar_t out[dump_cap] = L"untouched";
        EXPECT_EQ(dump_decode(r.json, out), r.found) << "row " << (&r - k_rows);
        if (!r.found) {
            EXPECT_STREQ(out, L"untouched");
            continue;
        }
        std::vector<unsigned> got;
        for (const wchar_t *p = out; *p; p++)
            got.push_back((unsigned)*p);
        EXPECT_EQ(got, r.units) << "row " << (&r - k_rows);
    }
}

// A value is taken whole or not at all: cut, it would name another folder.
TEST(DumpDecode, ValueLongerThan259CharactersIsNotTaken)
{
    struct row {
        std::string value;
        int found;
        size_t length;
    } const k_rows[] = {
        {std::string(259, 'a'), 1, 259},
        {std::string(260, 'a'), 0, 0},
        {std::string(258, 'a') + "\\u00e9", 1, 259},      // an escape as the last unit that fits
        {std::string(259, 'a') + "\\u00e9", 0, 0},
        {std::string(259, 'a') + "\\u0000zz", 1, 259},    // ended by a unit of 0 before it overflows
    };
    for (const row &r : k_rows) {
        std::string json = "{\"dump\": \"" + r.value + "\"}";
        wchar_t out[dump_cap] = L"untouched";
        EXPECT_EQ(dump_decode(json.c_str(), out), r.found) << "row " << (&r - k_rows);
        EXPECT_EQ(wcslen(out), r.found ? r.length : wcslen(L"untouched")) << "row " << (&r - k_rows);
    }
}

TEST(CompileLog, LastCounterLine)
{
    struct row {
        const char *tail;
        int found, permille;
    } const k_rows[] = {
        {"x\n[12/400] cc a.c\n[200/400] cc b.c\n", 1, 500},
        {"x\n[200/400] cc b.c\n[ERROR] en c.c\n", 0, 0},     // last bracketed line not a counter
        {"x\n[3/7", 1, 428},                                 // no closing bracket needed
        {"x\n[ 3/ 7]", 1, 428},
        {"x\n[8/7]", 0, 0},                                  // done above total
        {"x\n[0/0]", 0, 0},
        {"x\n[1/-4]", 0, 0},
        {"[5/10] at the very start", 0, 0},                  // needs a line feed before it
        {"no counters here\n", 0, 0},
        {"x\n[400/400] link\n", 1, 1000},
        {"x\n[2147483647/2147483647]\n", 1, 1000},
    };
    for (const row &r : k_rows) {
        int pm = -7;
        EXPECT_EQ(compile_permille(r.tail, &pm), r.found) << "row " << (&r - k_rows);
        EXPECT_EQ(pm, r.found ? r.permille : -7) << "row " << (&r - k_rows);
    }
}

TEST(StatusTexts, ClockAndEnd)
{
    wchar_t s[256];
    clock_text(s, 128, 754321, 1, 505);
    EXPECT_STREQ(s, L"Compilando... 12:34   (compilando: 50 %)");
    clock_text(s, 128, 5999, 0, 505);
    EXPECT_STREQ(s, L"Compilando... 0:05");
    clock_text(s, 128, 0xFFFFFFFFu, 0, 0);
    EXPECT_STREQ(s, L"Compilando... 71582:47");
    done_text(s, 256, 305000, 1);
    EXPECT_STREQ(s, L"Compilado en 5 min 05 s. Listo: pulsa Jugar.");
    done_text(s, 256, 61999, 0);
    EXPECT_STREQ(s, L"La compilaci\u00f3n se detuvo tras 1 min 01 s: el registro dice por qu\u00e9. Corr\u00edgelo y "
                    L"pulsa Compilar otra vez (los pasos terminados se conservan).");
}
