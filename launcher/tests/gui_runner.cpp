// The runner against the Python stand-in: line assembly, exit codes, jobs, command lines and
// environment, captured runs, the log edit, and the faults the runner must survive.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window that owns runs: records every line and every end, and ticks a timer.
struct run_log {
    // Every WM_BUILD_LINE text, in arrival order.
    std::vector<std::wstring> lines;
    // Each WM_BUILD_DONE's exit code; the tests expect exactly one per run.
    std::vector<DWORD> done;
    // How many lines had arrived when the last end came, so a test can tell whether any line
    // followed it.
    size_t lines_at_done = 0;
    // GetTickCount at each WM_TIMER, used to measure the longest stall while the owner is busy.
    std::vector<DWORD> ticks;
};
// Shared by owner_proc and the tests; each runner_env replaces it with a fresh one.
run_log g_log;
// Zero unless a test sets it, so lines normally cost nothing.
double g_line_cost_us;  // time the owner spends on each line

// Spins on the performance counter instead of sleeping, so the owner's thread is truly busy for
// that time. With us = 0 the loop reads the counter once and stops.
void spend(double us)
{
    LARGE_INTEGER f, t0, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    do
        QueryPerformanceCounter(&t);
    while ((t.QuadPart - t0.QuadPart) * 1e6 / f.QuadPart < us);
}

// Window procedure of the test owner. It plays the part of the launcher window that receives a
// run's messages.
LRESULT CALLBACK owner_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_BUILD_LINE:
        // lp is a heap string handed over by the runner; it is copied here before being released.
        g_log.lines.push_back((const wchar_t *)lp);
        // The owner takes ownership of each line and must free it, or every line leaks.
        free((void *)lp);
        spend(g_line_cost_us);
        return 0;
    case WM_BUILD_DONE:
        // wp carries the child's exit code.
        g_log.done.push_back((DWORD)wp);
        g_log.lines_at_done = g_log.lines.size();
        return 0;
    case WM_TIMER:
        g_log.ticks.push_back(GetTickCount());
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

// Registers the class on the first call only; every call makes a new top-level window with
// owner_proc.
HWND make_owner()
{
    static bool registered;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = owner_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RunnerTestOwner";
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, L"RunnerTestOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A project whose setup.py is scenario, with the launcher's paths and interpreter taken from it.
struct runner_env {
    fixture::project p;
    HWND owner = nullptr;
    // Filled by start_setup and closed by the destructor, so a test that closes one itself must
    // set it to null.
    HANDLE proc = nullptr, job = nullptr;

    // The order matters: the interpreter and script must exist before startup reads the root, and
    // g_log is reset last so nothing left by an earlier window counts.
    explicit runner_env(const std::string &scenario)
    {
        p.install_python();
        p.script(L"setup.py", scenario);
        startup(p.root.c_str(), L"Tarnwick.exe");
        owner = make_owner();
        g_log = run_log();
    }
    ~runner_env()
    {
        if (job)
            CloseHandle(job);
        if (proc)
            CloseHandle(proc);
        DestroyWindow(owner);
        // Gives any messages still queued a moment to be handled after the owner is gone.
        drv::pump_for(20, loop_msg);
    }
    // start_setup returns 1 when the child started; any other value counts as refused.
    bool start(const wchar_t *args = L"") { return start_setup(args, owner, &proc, &job) == 1; }
    bool finish(int ms = 20000)
    {
        // Pumps the launcher's loop until an end has arrived or ms have passed; false means a
        // timeout.
        return drv::pump_until([] { return !g_log.done.empty(); }, ms, loop_msg);
    }
    // A start refused before the script ran: its box, no handles, and after settle_ms still no
    // end and no run.
    void refused(drv::msgbox_answer &box, int settle_ms, const char *why)
    {
        // The box is expected before any other check, so a missing box stops the test.
        ASSERT_TRUE(box.wait());
        EXPECT_EQ(box.message(), L"No se pudo iniciar scripts\\setup.py.");
        EXPECT_EQ(proc, nullptr);
        EXPECT_EQ(job, nullptr);
        drv::pump_for(settle_ms, loop_msg);
        EXPECT_TRUE(g_log.done.empty());
        EXPECT_TRUE(p.records(L"python").empty()) << why;
    }
};

}  // namespace

TEST(Runner, OutputBecomesLinesThenOneEnd)
{
    // 8191 + 1809 = 10000: the expected rows show a single 10000-unit line delivered as two lines.
    const std::wstring x8191(8191, L'x'), x1809(1809, L'x');
    struct row {
        const char *scenario;
        std::vector<std::wstring> lines;
        DWORD code;
    } const k_rows[] = {
        {"raw a\\rb\\n", {L"ab"}, 0},
        {"raw \\r\\n", {L""}, 0},
        {"raw one\\n\\ntwo\\n", {L"one", L"", L"two"}, 0},
        {"raw no final line feed", {L"no final line feed"}, 0},
        {"exit 0", {}, 0},
        {"fill 10000 x\nraw \\n", {x8191, x1809}, 0},
        {"out Jos\\xc3\\xa9\nexit 3", {L"Jos\u00e9"}, 3},
        {"raw a\\xffb\\xc3(\\n", {L"a\ufffdb\ufffd("}, 0},       // malformed UTF-8
        {"err on standard error\nout then output", {L"on standard error", L"then output"}, 0},
        {"exit 0xC0000005", {}, 0xC0000005},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.scenario);
        runner_env e(r.scenario);
        ASSERT_TRUE(e.start());
        ASSERT_TRUE(e.finish());
        // Late lines or a second end would show up during this wait.
        drv::pump_for(200, loop_msg);  // nothing may follow the end
        ASSERT_EQ(g_log.done.size(), 1u);
        EXPECT_EQ(g_log.done[0], r.code);
        // Equal counts mean no line came after the end.
        EXPECT_EQ(g_log.lines_at_done, g_log.lines.size());
        ASSERT_EQ(g_log.lines.size(), r.lines.size());
        for (size_t i = 0; i < r.lines.size(); i++)
            EXPECT_TRUE(g_log.lines[i] == r.lines[i]) << "line " << i << " has " << g_log.lines[i].size() << " units";
    }
}

TEST(Runner, CommandLineEnvironmentAndHandles)
{
    struct row {
        bool bundled;
        const wchar_t *args;
    } const k_rows[] = {{true, L"--dump \"C:\\Juegos de Jos\u00e9\\volcado\""}, {true, L""}, {false, L"--x"}};
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.bundled);
        // As a launcher just started finds them: the user's own values, nothing set by a run.
        SetEnvironmentVariableW(L"PYTHONHOME", L"C:\\otro");
        SetEnvironmentVariableW(L"GLSLANG_DLL", L"x.dll");
        // Cleared so that its presence in the child can only come from the runner.
        SetEnvironmentVariableW(L"PYTHONNOUSERSITE", nullptr);
        runner_env e("exit 0");
        if (!r.bundled) {
            // An interpreter found on the path: the user's variables stay.
            std::wstring elsewhere = e.p.at(L"otro\\python.exe");
            fixture::file_write(elsewhere, fixture::file_text(fixture::standin_python()));
            // Overrides what startup chose, before the start reads these globals.
            wcscpy(g_python, elsewhere.c_str());
            g_bundled = 0;
        }
        ASSERT_TRUE(e.start(r.args));
        ASSERT_TRUE(e.finish());
        std::vector<fixture::standin_record> recs = e.p.records(L"python");
        ASSERT_EQ(recs.size(), 1u);
        const fixture::standin_record &rec = recs[0];
        // Quoted interpreter, -u, quoted script path, then a single space and the arguments only
        // when there are any.
        std::wstring want = L"\"" + std::wstring(g_python) + L"\" -u \"" + e.p.root + L"\\scripts\\setup.py\"";
        if (*r.args)
            want += std::wstring(L" ") + r.args;
        EXPECT_EQ(rec.cmdline, want);
        // Only a prefix is compared: the working directory has to lie under the project root.
        EXPECT_EQ(rec.cwd.substr(0, e.p.root.size()), e.p.root);
        EXPECT_EQ(rec.std_in, L"char");
        EXPECT_EQ(rec.std_out, L"pipe");
        EXPECT_EQ(rec.std_err, L"pipe");
        EXPECT_EQ(rec.env_value(L"PYTHONIOENCODING"), L"utf-8");
        EXPECT_EQ(rec.env_value(L"PYTHONUNBUFFERED"), L"1");
        // A bundled interpreter gets PYTHONNOUSERSITE and loses PYTHONHOME and GLSLANG_DLL; one
        // found elsewhere keeps the user's values and gets no PYTHONNOUSERSITE.
        EXPECT_EQ(rec.has_env(L"PYTHONNOUSERSITE"), r.bundled);
        EXPECT_EQ(rec.has_env(L"PYTHONHOME"), !r.bundled);
        EXPECT_EQ(rec.has_env(L"GLSLANG_DLL"), !r.bundled);
    }
    // Puts back the state the other tests expect.
    SetEnvironmentVariableW(L"PYTHONHOME", nullptr);
    SetEnvironmentVariableW(L"GLSLANG_DLL", nullptr);
}

TEST(Runner, DriveRootArgumentReachesTheScriptIntact)
{
    runner_env e("exit 0");
    wchar_t arg[64];
    // A trailing backslash right before a closing quote is where quoting is easiest to get wrong,
    // so the quoted form must still parse back to D:\.
    ASSERT_GT(arg_quote(arg, 64, L"D:\\"), 0u);
    ASSERT_TRUE(e.start((std::wstring(L"--dump ") + arg).c_str()));
    ASSERT_TRUE(e.finish());
    std::vector<fixture::standin_record> recs = e.p.records(L"python");
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].args.size(), 5u);  // python, -u, the script, --dump and the folder
    EXPECT_EQ(recs[0].args[3], L"--dump");
    EXPECT_EQ(recs[0].args[4], L"D:\\");
}

// The command's buffer holds 1039 characters: longer arguments are refused, never run cut.
TEST(Runner, CommandLongerThanItsBufferIsNeverRun)
{
    // 1039 fills the buffer exactly; 1040 is one character too many.
    for (size_t length : {1039, 1040}) {
        SCOPED_TRACE(length);
        runner_env e("exit 0");
        std::wstring head = L"\"" + std::wstring(g_python) + L"\" -u \"" + e.p.root + L"\\scripts\\setup.py\" ";
        // head already ends in the separating space, so the command comes to exactly length
        // characters; a 120-character head, for instance, leaves 919 'a's at 1039.
        std::wstring args(length - head.size(), L'a');
        if (length == 1039) {
            ASSERT_TRUE(e.start(args.c_str()));
            ASSERT_TRUE(e.finish());
            std::vector<fixture::standin_record> recs = e.p.records(L"python");
            ASSERT_EQ(recs.size(), 1u);
            EXPECT_EQ(recs[0].cmdline, head + args);
            continue;
        }
        // Created before the start so the box the start raises is found and answered.
        drv::msgbox_answer box(TITLE_MSG, IDOK);
        EXPECT_FALSE(e.start(args.c_str()));
        e.refused(box, 200, "a cut command ran");
    }
}

TEST(Runner, TerminatedJobEndsTheTreeWithCodeOne)
{
    runner_env e("spawn\nout started\nsleep 60000");
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(e.job);
    // The first line comes after the spawn, so by then the record lists the grandchild.
    ASSERT_TRUE(drv::pump_until([] { return !g_log.lines.empty(); }, 20000, loop_msg));
    std::vector<fixture::standin_record> recs = e.p.records(L"python");
    ASSERT_FALSE(recs.empty());
    ASSERT_EQ(recs[0].spawned.size(), 1u);
    HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, recs[0].spawned[0]);
    ASSERT_TRUE(grandchild);
    // The grandchild is still running before the job is ended.
    EXPECT_EQ(WaitForSingleObject(grandchild, 0), (DWORD)WAIT_TIMEOUT);
    TerminateJobObject(e.job, 1);
    ASSERT_TRUE(e.finish());
    ASSERT_EQ(g_log.done.size(), 1u);
    // The job's termination code, 1, becomes the run's exit code.
    EXPECT_EQ(g_log.done[0], 1u);
    EXPECT_EQ(WaitForSingleObject(grandchild, 5000), WAIT_OBJECT_0) << "the grandchild ended with the job";
    CloseHandle(grandchild);
}

TEST(Runner, ClosingTheJobHandleEndsTheRun)
{
    runner_env e("out started\nsleep 60000");
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(drv::pump_until([] { return !g_log.lines.empty(); }, 20000, loop_msg));
    // Closing the only handle the test holds is enough to end the run; the field is then cleared
    // so the destructor does not close it a second time.
    CloseHandle(e.job);
    e.job = nullptr;
    ASSERT_TRUE(e.finish());
    EXPECT_EQ(g_log.done.size(), 1u);
}

TEST(Runner, NoInterpreterAndNoProgramAreReported)
{
    struct row {
        const wchar_t *python;
        const wchar_t *starts;
    } const k_rows[] = {
        {L"", L"No se encontr\u00f3 Python. El paquete constructor trae el suyo en deps\\python; desde el c\u00f3digo "
              L"fuente, instala Python 3.10+ ("},
        {L"C:\\no\\existe\\python.exe", L"No se pudo iniciar scripts\\setup.py."},
    };
    for (const row &r : k_rows) {
        runner_env e("exit 0");
        wcscpy(g_python, r.python);
        drv::msgbox_answer box(TITLE_MSG, IDOK);
        EXPECT_FALSE(e.start());
        ASSERT_TRUE(box.wait());
        EXPECT_EQ(box.message().substr(0, wcslen(r.starts)), r.starts);
        EXPECT_EQ(e.proc, nullptr);
        EXPECT_EQ(e.job, nullptr);
        drv::pump_for(200, loop_msg);
        EXPECT_TRUE(g_log.done.empty());
    }
    // The same message must end with this sentence, which is checked separately from its start.
    std::wstring last = L" y vuelve a abrir esto.";
    runner_env e("exit 0");
    g_python[0] = 0;
    drv::msgbox_answer box(TITLE_MSG, IDOK);
    e.start();
    ASSERT_TRUE(box.wait());
    std::wstring text = box.message();
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The reader thread cannot be made: the start fails, the suspended child never runs.
namespace {
// The import slot through which this module calls CreateThread; swapping it makes the runner's
// calls go to the replacement.
extern "C" void *__imp_CreateThread;

// Fails the way an out-of-memory system would: no handle and a last error set.
HANDLE WINAPI failing_create_thread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
}  // namespace

TEST(Runner, ReaderThreadFailureEndsTheChildAndReportsNoStart)
{
    runner_env e("out ran\nexit 0");
    // Built before the swap, so any thread it makes comes from the real CreateThread.
    drv::msgbox_answer box(TITLE_MSG, IDOK);
    void *real = drv::swap_import(&__imp_CreateThread, (void *)failing_create_thread);
    bool started = e.start();
    // Put back at once, so only the runner's start sees the failure.
    drv::swap_import(&__imp_CreateThread, real);
    EXPECT_FALSE(started);
    // The longer settle gives a child left suspended or resumed time to show a record or a line.
    e.refused(box, 1000, "the child never ran");
    EXPECT_TRUE(g_log.lines.empty());
    // And the runner is whole again afterwards.
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(e.finish());
    EXPECT_EQ(g_log.lines, std::vector<std::wstring>{L"ran"});
}

// Far more lines than the window can take as they come (it spends 50 us on each): every line
// arrives in order, exactly one end follows them, and the owner's timer keeps ticking meanwhile.
TEST(Runner, FloodArrivesWholeAndTheWindowStaysResponsive)
{
    const int n = 60000;
    runner_env e("flood 60000 80");
    // 60000 lines at 50 us each is 3 s of work on the owner's thread.
    g_line_cost_us = 50;
    // Timer id 7 ticks every 100 ms; the ticks are only counted if the loop keeps dispatching
    // messages during the flood.
    SetTimer(e.owner, 7, 100, nullptr);
    ASSERT_TRUE(e.start());
    DWORD t0 = GetTickCount();
    ASSERT_TRUE(e.finish(120000));
    DWORD t1 = GetTickCount();
    KillTimer(e.owner, 7);
    g_line_cost_us = 0;
    // Under 2 s would mean the per-line cost was not paid for every line.
    EXPECT_GT(t1 - t0, 2000u) << "the owner's own pace";
    ASSERT_EQ(g_log.lines.size(), (size_t)n);
    for (int i = 0; i < n; i++) {
        const std::wstring &l = g_log.lines[i];
        std::wstring head = std::to_wstring(i + 1) + L" ";
        ASSERT_EQ(l.substr(0, head.size()), head) << "line " << i;
        ASSERT_EQ(l.size(), 80u);
    }
    EXPECT_EQ(g_log.done, std::vector<DWORD>{0});
    // Gaps are measured from the start, between ticks, and from the last tick to the end; ticks
    // after t1 are ignored.
    DWORD gap = 0, last = t0;
    for (DWORD t : g_log.ticks) {
        if (t > t1)
            break;
        gap = std::max(gap, t - last);
        last = t;
    }
    gap = std::max(gap, t1 - last);
    // Over 500 ms without a tick, five missed periods, means the flood starved the window.
    EXPECT_LT(gap, 500u) << "longest time without a timer tick during the flood";
}

TEST(RunCapture, OutputOnlyOnSuccess)
{
    // One project serves every row; each row rewrites report.py and the records build up.
    runner_env e("exit 0");
    std::string digits;
    // 200000 bytes of repeating 0 to 9, matching the fill scenario.
    for (int i = 0; i < 200000; i++)
        digits += (char)('0' + i % 10);
    struct row {
        const char *scenario;
        bool null;
        std::string text;
    } const k_rows[] = {
        {"exit 0", false, ""},                                  // silent success: empty, not null
        {"raw out\\n\nrawerr err\\n", false, "out\nerr\n"},   // both handles, one text
        {"out some text\nexit 2", true, ""},
        {"fill 200000 0123456789", false, digits},              // past 64 KiB: the buffer grows
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.scenario);
        e.p.script(L"report.py", r.scenario);
        // run_capture takes a whole command line, so the caller quotes the interpreter and the
        // script.
        std::wstring cmd = L"\"" + std::wstring(g_python) + L"\" -I \"" + e.p.root + L"\\scripts\\report.py\"";
        char *got = run_capture(cmd.c_str());
        if (r.null) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        ASSERT_NE(got, nullptr);
        // Compared as std::string so a mismatch prints a size instead of 200000 bytes.
        EXPECT_TRUE(std::string(got) == r.text) << "got " << strlen(got) << " bytes";
        free(got);
    }
    std::vector<fixture::standin_record> recs = e.p.records(L"python");
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].std_out, L"pipe");
    EXPECT_EQ(recs[0].cwd.substr(0, e.p.root.size()), e.p.root);
    // A program that cannot be started also gives null.
    EXPECT_EQ(run_capture(L"\"C:\\no\\existe.exe\""), nullptr);
}

TEST(RunCapture, GivesUpTenSecondsAfterTheOutputEnds)
{
    runner_env e("exit 0");
    // The script closes its output and then goes on living for 30 s.
    e.p.script(L"report.py", "out early\nclose-output\nsleep 30000");
    std::wstring cmd = L"\"" + std::wstring(g_python) + L"\" -I \"" + e.p.root + L"\\scripts\\report.py\"";
    DWORD t0 = GetTickCount();
    char *got = run_capture(cmd.c_str());
    DWORD took = GetTickCount() - t0;
    EXPECT_EQ(got, nullptr);
    // About ten seconds after the output ends, run_capture gives up and returns null, long before
    // the 30 s sleep ends.
    EXPECT_GE(took, 9500u);
    EXPECT_LT(took, 20000u);
    std::vector<fixture::standin_record> recs = e.p.records(L"python");
    ASSERT_EQ(recs.size(), 1u);
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, recs[0].pid);
    // Giving up does not end the child, so the test has to end it here.
    ASSERT_TRUE(h) << "the child is left running";
    EXPECT_EQ(WaitForSingleObject(h, 0), (DWORD)WAIT_TIMEOUT);
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
}

// The command's buffer holds 1039 characters: a longer command is refused, never run cut.
TEST(RunCapture, CommandLongerThanItsBufferIsNeverRun)
{
    runner_env e("exit 0");
    e.p.script(L"report.py", "out ran");
    // Ends in the separating space, so cmd is exactly length characters long.
    std::wstring head = L"\"" + std::wstring(g_python) + L"\" -I \"" + e.p.root + L"\\scripts\\report.py\" ";
    for (size_t length : {1039, 1040}) {
        SCOPED_TRACE(length);
        // Records from earlier iterations stay, so only growth from this call is counted.
        size_t before = e.p.records(L"python").size();
        std::wstring cmd = head + std::wstring(length - head.size(), L'a');
        char *got = run_capture(cmd.c_str());
        std::vector<fixture::standin_record> recs = e.p.records(L"python");
        if (length == 1039) {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, "ran\n");
            free(got);
            ASSERT_EQ(recs.size(), before + 1);
            EXPECT_EQ(recs.back().cmdline, cmd);
            continue;
        }
        EXPECT_EQ(got, nullptr);
        // free of a null pointer does nothing, so this is harmless on the expected path.
        free(got);
        EXPECT_EQ(recs.size(), before) << "a cut command ran";
    }
}

namespace {

HWND make_log_edit(HWND parent)
{
    HWND e = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                             ES_AUTOVSCROLL, 0, 0, 180, 180, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Zero lifts the edit's default limit, which is too small for the 250000-character row.
    SendMessageW(e, EM_LIMITTEXT, 0, 0);
    return e;
}

}  // namespace

TEST(LogAppend, TrimsTheFirstHalfAbove200000)
{
    HWND owner = make_owner();
    HWND edit = make_log_edit(owner);
    struct row {
        size_t before;
        size_t cut;
    } const k_rows[] = {{200001, 100000}, {200000, 0}, {250001, 125000}, {0, 0}};
    for (const row &r : k_rows) {
        std::wstring text;  // lines of 80 characters, line breaks included
        for (size_t i = 0; text.size() < r.before; i++)
            text += std::wstring(78, (wchar_t)(L'a' + i % 26)) + L"\r\n";
        text.resize(r.before);
        SetWindowTextW(edit, text.c_str());
        log_append(edit, L"\u00faltima");
        // The new text is added after the trim and always ends with CR LF.
        std::wstring want = text.substr(r.cut) + L"\u00faltima\r\n";
        // Waits up to 3 s in case the edit is not written right away.
        EXPECT_TRUE(drv::pump_until([&] { return drv::text(edit).size() == want.size(); }, 3000, loop_msg));
        EXPECT_TRUE(drv::text(edit) == want) << r.before;
    }
    DestroyWindow(owner);
}

TEST(LogAppend, CalledDirectlyWritesAtOnce)
{
    HWND owner = make_owner();
    HWND edit = make_log_edit(owner);
    log_append(edit, L"uno");
    log_append(edit, L"dos");
    // Each call writes at once, with no pumping, and adds CR LF after its text.
    EXPECT_EQ(drv::text(edit), L"uno\r\ndos\r\n");
    DestroyWindow(owner);
}

namespace {

HWND g_logowner_edit;
std::wstring g_log_at_done;
WNDPROC g_edit_proc;
// Counted by counting_edit, which skips empty text and a bare CR LF.
int g_edit_writes;  // replacements of the log edit's selection with text

LRESULT CALLBACK counting_edit(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Only replacements that carry content count, so empty replacements and a lone CR LF do not
    // add to the number of writes.
    if (m == EM_REPLACESEL && wcscmp((const wchar_t *)lp, L"\r\n") && *(const wchar_t *)lp)
        g_edit_writes++;
    return CallWindowProcW(g_edit_proc, w, m, wp, lp);
}

LRESULT CALLBACK logging_owner(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_BUILD_LINE:
        // Each line goes through log_append, so its batching is what the test measures.
        log_append(g_logowner_edit, (const wchar_t *)lp);
        free((void *)lp);
        return 0;
    case WM_BUILD_DONE:
        // A snapshot of the log as the end is handled, to check that nothing is still waiting to
        // be written.
        g_log_at_done = drv::text(g_logowner_edit);
        g_log.done.push_back((DWORD)wp);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

// Lines that come too fast to be written one by one are gathered into few writes of the edit,
// and all of them are in the log when the end is handled.
TEST(LogAppend, FastLinesGatheredAndWholeWhenTheRunEnds)
{
    // 20000 lines of 40 characters, then one final line after them.
    runner_env e("flood 20000 40\nout \u00faltima");
    WNDCLASSW wc = {};
    wc.lpfnWndProc = logging_owner;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RunnerLoggingOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    g_logowner_edit = make_log_edit(owner);
    // Subclasses the edit to count its writes; the old procedure is kept for forwarding.
    g_edit_proc = (WNDPROC)SetWindowLongPtrW(g_logowner_edit, GWLP_WNDPROC, (LONG_PTR)counting_edit);
    g_edit_writes = 0;
    DWORD t0 = GetTickCount();
    // Started directly because this owner is not e.owner; the handles still go into e so its
    // destructor closes them.
    ASSERT_EQ(start_setup(L"", owner, &e.proc, &e.job), 1);
    ASSERT_TRUE(e.finish());
    DWORD took = GetTickCount() - t0;
    // The flood's last line ("20000 " plus 34 x's is 40 characters), then the final line, each
    // ending in CR LF.
    std::wstring tail = L"20000 " + std::wstring(34, L'x') + L"\r\n\u00faltima\r\n";
    ASSERT_GT(g_log_at_done.size(), tail.size());
    EXPECT_TRUE(g_log_at_done.compare(g_log_at_done.size() - tail.size(), tail.size(), tail) == 0);
    // At most about one write per 250 ms, plus 3 spare; a 2000 ms run allows 11 writes.
    EXPECT_LE(g_edit_writes, (int)(took / 250) + 3) << "in " << took << " ms";
    DestroyWindow(owner);
}
