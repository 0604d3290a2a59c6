// Child-process runner: setup.py runs asynchronously with a reader thread whose output lines reach
// an owner window; run_capture runs a command synchronously; log_append fills a log edit.
#include "tarnwick.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// What start_setup hands to the reader thread; the reader frees it.
struct reader_ctx {
    HANDLE pipe;  // read end, owned and closed by the reader
    HANDLE proc;  // the child, owned by the UI thread; the reader only waits on it
    HWND owner;
};

static wchar_t cmd[1040];
static line_acc line;  // one run at a time: the line being assembled
// A read returns whatever the pipe holds, up to this much: a line never waits for a full chunk,
// and a flood of output needs few reads.
static char chunk[65536];
static wchar_t c[1040];

// The interpreter's own variables and the toolchain's: the packaged Python must not see the user's.
static const wchar_t *const k_bundled_vars[] = {
    L"PYTHONHOME",   L"PYTHONPATH",     L"PYTHONSTARTUP", L"LLVM_MINGW",  L"LLVM_ROOT",
    L"SDL3_ROOT",    L"VULKAN_HEADERS", L"GLSLANG_ROOT",  L"GLSLANG_DLL", L"TOOLCHAIN",
};

static const wchar_t k_nostart[] = L"No se pudo iniciar scripts\\setup.py.";

// Handing lines over. Posting every line to the owner would cost a trip through the system's
// message queue per line, would let a fast script fill that queue (its limit, 10,000 by default,
// makes posting fail) and, since posted messages come before painting and timers, would freeze
// the window while the flood lasts. So the reader puts the lines into the run's queue below and
// wakes g_relay, a message-only window of the UI thread, which sends them to the owner on that
// thread in turns of at most k_turn ms. While lines keep coming the next turn is a timer, and a
// timer fires only when the UI thread has nothing else to do: the window paints and its own
// timers tick between turns. WM_BUILD_DONE is posted by the reader once the owner has had every
// line, right after a relay message that writes out the log (log_append).
static const unsigned k_qcap = 16384;  // lines waiting at most; then the reader waits
static const DWORD k_turn = 100;
static HWND g_relay;
static HANDLE g_qspace;  // set whenever the relay has taken lines
static CRITICAL_SECTION g_qlock;
static wchar_t *g_q[k_qcap];
static unsigned g_qhead, g_qtail, g_qsent;  // lines taken by the relay, put in, handed over
static int g_qwake;                         // the relay will look again without being woken
static HWND g_qowner;
static int g_relaying;  // a turn runs (an owner that pumps messages must not start another)
enum { WM_RELAY = WM_APP + 20, relay_lines = 0, relay_flush = 1, relay_end = 2 };

// Lines waiting for log_append's next write to its edit, each with its CR LF, and the cut that
// write makes at the front of the edit's text.
static HWND g_logedit;
static wchar_t *g_logq;
static size_t g_logn, g_logcap;
static log_batch g_logb;
static DWORD g_logt, g_logcost;  // when the edit was last written, and how long that took
static UINT_PTR g_logtimer;      // writes what waits once the lines pause
static const DWORD k_logpause = 250;

static void log_flush();

static void relay_turn()
{
    if (g_relaying)
        return;
    g_relaying = 1;
    DWORD t0 = GetTickCount();
    unsigned handed = 0;
    wchar_t *batch[256];
    for (;;) {
        EnterCriticalSection(&g_qlock);
        unsigned n = g_qtail - g_qhead;
        if (n > 256)
            n = 256;
        for (unsigned i = 0; i < n; i++)
            batch[i] = g_q[(g_qhead + i) % k_qcap];
        g_qhead += n;
        if (!n && !handed)
            g_qwake = 0;
        LeaveCriticalSection(&g_qlock);
        if (!n)
            break;
        SetEvent(g_qspace);
        for (unsigned i = 0; i < n; i++) {
            if (IsWindow(g_qowner))
                SendMessageW(g_qowner, WM_BUILD_LINE, 0, (LPARAM)batch[i]);
            else
                free(batch[i]);
        }
        handed += n;
        EnterCriticalSection(&g_qlock);
        g_qsent += n;
        LeaveCriticalSection(&g_qlock);
        SetEvent(g_qspace);
        if (GetTickCount() - t0 >= k_turn)
            break;
    }
    if (handed && !SetTimer(g_relay, 1, USER_TIMER_MINIMUM, 0))
        PostMessageW(g_relay, WM_RELAY, relay_lines, 0);  // no timer to spare: go on at once
    g_relaying = 0;
}

static LRESULT CALLBACK relay_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_RELAY:
        if (wp == relay_flush)
            log_flush();
        else if (wp == relay_end)
            run_release();
        else
            relay_turn();
        return 0;
    case WM_TIMER:
        KillTimer(w, 1);
        relay_turn();
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

// Made once, on the UI thread, by the first run.
static int relay_init()
{
    if (g_relay)
        return 1;
    if (!g_qspace) {
        g_qspace = CreateEventW(0, FALSE, FALSE, 0);
        if (!g_qspace)
            return 0;
        InitializeCriticalSection(&g_qlock);
    }
    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = relay_proc;
    wc.hInstance = GetModuleHandleW(0);
    wc.lpszClassName = L"TarnwickRunnerRelay";
    RegisterClassW(&wc);
    g_relay = CreateWindowExW(0, wc.lpszClassName, 0, 0, 0, 0, 0, 0, HWND_MESSAGE, 0, wc.hInstance, 0);
    return g_relay != 0;
}

// A new run's queue: whatever an earlier run's vanished owner left in it goes.
static void relay_reset(HWND owner)
{
    EnterCriticalSection(&g_qlock);
    for (; g_qhead != g_qtail; g_qhead++)
        free(g_q[g_qhead % k_qcap]);
    g_qsent = g_qtail;
    g_qwake = 0;
    g_qowner = owner;
    LeaveCriticalSection(&g_qlock);
}

struct post_args {
    HWND owner;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

static int post_once(void *ctx)
{
    post_args *a = (post_args *)ctx;
    return PostMessageW(a->owner, a->msg, a->wp, a->lp) != 0;
}

static int owner_alive(void *ctx)
{
    return IsWindow(((post_args *)ctx)->owner) != 0;
}

static void post_pause(void *)
{
    Sleep(5);
}

// A full queue only delays a message; it is lost only with its window.
static int post_until(HWND owner, UINT msg, WPARAM wp, LPARAM lp)
{
    post_args a = {owner, msg, wp, lp};
    return post_retry(post_once, owner_alive, post_pause, &a);
}

static void post_line(const char *text, void *ctx)
{
    HWND owner = (HWND)ctx;
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, 0, 0);
    wchar_t *s = n > 0 ? (wchar_t *)malloc((size_t)n * 2) : 0;
    if (!s)
        return;
    MultiByteToWideChar(CP_UTF8, 0, text, -1, s, n);
    EnterCriticalSection(&g_qlock);
    while (g_qtail - g_qhead == k_qcap) {
        LeaveCriticalSection(&g_qlock);
        if (!IsWindow(owner)) {
            free(s);  // nobody left to read it
            return;
        }
        WaitForSingleObject(g_qspace, 100);
        EnterCriticalSection(&g_qlock);
    }
    g_q[g_qtail % k_qcap] = s;
    g_qtail++;
    int wake = !g_qwake;
    g_qwake = 1;
    LeaveCriticalSection(&g_qlock);
    if (wake)
        post_until(g_relay, WM_RELAY, relay_lines, 0);
}

// Until the owner has had every line of the run (or is gone).
static void relay_drain(HWND owner)
{
    for (;;) {
        EnterCriticalSection(&g_qlock);
        int left = g_qsent != g_qtail;
        LeaveCriticalSection(&g_qlock);
        if (!left || !IsWindow(owner))
            return;
        WaitForSingleObject(g_qspace, 100);
    }
}

static DWORD WINAPI reader(void *p)
{
    reader_ctx *ctx = (reader_ctx *)p;
    DWORD code = 1;
    DWORD got;
    line.len = 0;
    while (ReadFile(ctx->pipe, chunk, sizeof chunk, &got, 0) && got)
        line_feed(&line, chunk, got, post_line, ctx->owner);
    line_finish(&line, post_line, ctx->owner);
    WaitForSingleObject(ctx->proc, INFINITE);
    if (!GetExitCodeProcess(ctx->proc, &code))
        code = 1;
    CloseHandle(ctx->pipe);
    relay_drain(ctx->owner);
    post_until(g_relay, WM_RELAY, relay_flush, 0);
    // The script has ended: the project is let go just before the owner hears of it (and ends
    // the run's job), so no launcher is refused once this one says the build is over.
    post_until(g_relay, WM_RELAY, relay_end, 0);
    post_until(ctx->owner, WM_BUILD_DONE, code, 0);
    free(ctx);
    return 0;
}

static void env_prepare()
{
    if (g_bundled) {
        for (const wchar_t *v : k_bundled_vars)
            SetEnvironmentVariableW(v, 0);
        SetEnvironmentVariableW(L"PYTHONNOUSERSITE", L"1");
    }
    SetEnvironmentVariableW(L"PYTHONIOENCODING", L"utf-8");
    SetEnvironmentVariableW(L"PYTHONUNBUFFERED", L"1");
}

// The command line in cmd, started with the reader watching it; 0, saying nothing, when it
// could not be.
static int spawn(HWND owner, HANDLE *out_proc, HANDLE *out_job)
{
    env_prepare();
    SECURITY_ATTRIBUTES sa = {sizeof sa, 0, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, 0);
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) {
        if (nul != INVALID_HANDLE_VALUE)
            CloseHandle(nul);
        return 0;
    }
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = nul != INVALID_HANDLE_VALUE ? nul : 0;
    si.hStdOutput = si.hStdError = wr;
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(g_python, cmd, 0, 0, TRUE, CREATE_SUSPENDED | CREATE_NEW_CONSOLE, 0, g_root, &si,
                                  &pi);
    CloseHandle(wr);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started) {
        CloseHandle(rd);
        return 0;
    }

    HANDLE job = CreateJobObjectW(0, 0);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION li;
        ZeroMemory(&li, sizeof li);
        li.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &li, sizeof li);
        AssignProcessToJobObject(job, pi.hProcess);
    }

    // The reader exists before the child runs: a run nobody watches could never report its end.
    reader_ctx *ctx = relay_init() ? (reader_ctx *)malloc(sizeof *ctx) : 0;
    HANDLE thread = 0;
    if (ctx) {
        relay_reset(owner);
        ctx->pipe = rd;
        ctx->proc = pi.hProcess;
        ctx->owner = owner;
        thread = CreateThread(0, 0, reader, ctx, 0, 0);
    }
    if (!thread) {
        free(ctx);
        TerminateProcess(pi.hProcess, 1);  // still suspended: it has run nothing
        if (job)
            CloseHandle(job);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(rd);
        return 0;
    }
    *out_job = job;
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    *out_proc = pi.hProcess;
    CloseHandle(thread);
    return 1;
}

int start_setup(const wchar_t *args, HWND owner, HANDLE *out_proc, HANDLE *out_job)
{
    if (!g_python[0]) {
        MessageBoxW(owner,
                    L"No se encontr\u00f3 Python. El paquete constructor trae el suyo en deps\\python; desde el "
                    L"c\u00f3digo fuente, instala Python 3.10+ (www.python.org/downloads) y vuelve a abrir esto.",
                    TITLE_MSG, MB_OK | MB_ICONERROR);
        return 0;
    }
    if (!setup_cmdline(cmd, 1040, g_python, g_root, args)) {
        MessageBoxW(owner, k_nostart, TITLE_MSG, MB_OK | MB_ICONERROR);
        return 0;
    }
    // Held from here to the run's end: no other launcher builds or plays this project meanwhile.
    // A run that could not start lets go before saying so, as its box waits for the user.
    if (!run_claim(owner, rk_build))
        return 0;
    if (spawn(owner, out_proc, out_job))
        return 1;
    run_release();
    MessageBoxW(owner, k_nostart, TITLE_MSG, MB_OK | MB_ICONERROR);
    return 0;
}

char *run_capture(const wchar_t *command)
{
    // A cut command would run with other arguments, or another program: it is refused.
    size_t cmdlen = wcslen(command);
    if (cmdlen >= sizeof c / sizeof *c)
        return 0;
    SECURITY_ATTRIBUTES sa = {sizeof sa, 0, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0))
        return 0;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = wr;
    wmemcpy(c, command, cmdlen + 1);
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(0, c, 0, 0, TRUE, CREATE_NO_WINDOW, 0, g_root, &si, &pi);
    CloseHandle(wr);
    if (!started) {
        CloseHandle(rd);
        return 0;
    }

    size_t size = 65536, len = 0;
    char *buf = (char *)malloc(size);
    DWORD got;
    if (buf && ReadFile(rd, buf, (DWORD)(size - 1), &got, 0) && got) {
        do {
            len += got;
            if (size - len < 4096) {
                char *bigger = (char *)realloc(buf, size * 2);
                if (!bigger) {
                    free(buf);
                    buf = 0;
                    break;
                }
                buf = bigger;
                size *= 2;
            }
        } while (ReadFile(rd, buf + len, (DWORD)(size - len - 1), &got, 0) && got);
    }
    CloseHandle(rd);
    WaitForSingleObject(pi.hProcess, 10000);
    DWORD code;
    if (!GetExitCodeProcess(pi.hProcess, &code))
        code = 1;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!buf)
        return 0;
    buf[len] = 0;
    if (code != 0) {
        free(buf);
        return 0;
    }
    return buf;
}

// Cuts the first cut characters, then adds text and, when given, more.
static void log_write(HWND edit, size_t cut, const wchar_t *text, const wchar_t *more)
{
    if (cut) {
        SendMessageW(edit, EM_SETSEL, 0, (LPARAM)cut);
        SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)L"");
    }
    int n = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, n, n);
    SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)text);
    if (more)
        SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)more);
}

static void CALLBACK log_tick(HWND, UINT, UINT_PTR, DWORD)
{
    log_flush();
}

static void log_flush()
{
    if (g_logtimer) {
        KillTimer(0, g_logtimer);
        g_logtimer = 0;
    }
    if (!g_logn)
        return;
    g_logq[g_logn] = 0;
    g_logn = 0;
    DWORD t0 = GetTickCount();
    log_write(g_logedit, g_logb.cut, g_logq, 0);
    g_logt = GetTickCount();
    g_logcost = g_logt - t0;
}

// Adds a line to what waits for the edit. The edit's limit is applied line by line as it would
// be to the edit itself, so the write leaves what writing each line at once would have left;
// the waiting text loses its front when that rule would cut into it, and so stays bounded.
static int log_queue(HWND edit, const wchar_t *text)
{
    size_t n = wcslen(text), need = g_logn + n + 2 + 1;
    if (need > g_logcap) {
        size_t cap = need * 2;
        wchar_t *q = (wchar_t *)realloc(g_logq, cap * sizeof *q);
        if (!q)
            return 0;
        g_logq = q;
        g_logcap = cap;
    }
    if (!g_logn) {
        g_logedit = edit;
        log_begin(&g_logb, (size_t)GetWindowTextLengthW(edit));
    }
    size_t gone = log_line(&g_logb, n);
    if (gone) {
        wmemmove(g_logq, g_logq + gone, g_logn - gone);
        g_logn -= gone;
    }
    wmemcpy(g_logq + g_logn, text, n);
    g_logn += n;
    g_logq[g_logn++] = L'\r';
    g_logq[g_logn++] = L'\n';
    return 1;
}

// Each change of the edit costs about as much as the lines it adds (the edit lays out every new
// line and redraws its scroll bar), more than a line of a fast script takes to arrive. So the
// lines that the relay hands over are written at once only when the edit was last written a
// while ago; lines that come faster are gathered and written together, at most every k_logpause
// ms (or four times the last write's cost), by a timer when they pause and, at the latest, just
// before the run's end is posted. Any other call writes at once, after what is waiting.
void log_append(HWND edit, const wchar_t *text)
{
    if (g_logn && g_logedit != edit)
        log_flush();
    if (!log_queue(edit, text)) {  // no room to gather: what waits goes first, then this line alone
        log_flush();
        log_batch b;
        log_begin(&b, (size_t)GetWindowTextLengthW(edit));
        log_line(&b, wcslen(text));
        log_write(edit, b.cut, text, L"\r\n");
        return;
    }
    if (!g_relaying) {
        log_flush();
        return;
    }
    DWORD wait = g_logcost * 4 > k_logpause ? g_logcost * 4 : k_logpause;
    DWORD since = GetTickCount() - g_logt;
    if (since >= wait)
        log_flush();
    else if (!g_logtimer)
        g_logtimer = SetTimer(0, 0, wait - since, log_tick);
}
