// Child-process runner: setup.py runs asynchronously with a reader thread posting its output
// lines to an owner window; run_capture runs a command synchronously; log_append fills a log edit.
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
static wchar_t c[1040];

// The interpreter's own variables and the toolchain's: the packaged Python must not see the user's.
static const wchar_t *const k_bundled_vars[] = {
    L"PYTHONHOME",   L"PYTHONPATH",     L"PYTHONSTARTUP", L"LLVM_MINGW",  L"LLVM_ROOT",
    L"SDL3_ROOT",    L"VULKAN_HEADERS", L"GLSLANG_ROOT",  L"GLSLANG_DLL", L"TOOLCHAIN",
};

static const wchar_t k_nostart[] = L"No se pudo iniciar scripts\\setup.py.";

// Pacing. The UI thread handles posted messages before it paints or sees a timer, so a script
// that prints faster than the window appends would freeze the window and, past the queue's limit,
// make posting fail. After every k_burst lines the reader posts a gate to g_gate and waits until
// the UI thread has handled everything before it and found its queue empty once (the gate's timer
// fires only then): paint and timers get their turn, and the queue never comes near its limit.
static const int k_burst = 1024;
static HWND g_gate;
static HANDLE g_gate_open;
enum { WM_GATE = WM_APP + 20 };

// Lines waiting for log_append's next write to the edit (see log_append).
static HWND g_logedit;
static wchar_t *g_logq;
static size_t g_logn, g_logcap;
static const size_t k_logmax = 200000;

static LRESULT CALLBACK gate_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_GATE) {
        SetTimer(w, 1, USER_TIMER_MINIMUM, 0);
        return 0;
    }
    if (m == WM_TIMER) {
        KillTimer(w, 1);
        SetEvent(g_gate_open);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

// Made once, on the UI thread, by the first run; without it the reader posts unpaced.
static void gate_init()
{
    if (g_gate)
        return;
    if (!g_gate_open)
        g_gate_open = CreateEventW(0, FALSE, FALSE, 0);
    if (!g_gate_open)
        return;
    WNDCLASSW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.lpfnWndProc = gate_proc;
    wc.hInstance = GetModuleHandleW(0);
    wc.lpszClassName = L"TarnwickRunnerGate";
    RegisterClassW(&wc);
    g_gate = CreateWindowExW(0, wc.lpszClassName, 0, 0, 0, 0, 0, 0, HWND_MESSAGE, 0, wc.hInstance, 0);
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

// A full queue only delays a line; it is lost only with its window.
static int post_until(HWND owner, UINT msg, WPARAM wp, LPARAM lp)
{
    post_args a = {owner, msg, wp, lp};
    return post_retry(post_once, owner_alive, post_pause, &a);
}

static void gate_wait(HWND owner)
{
    if (!g_gate || !PostMessageW(g_gate, WM_GATE, 0, 0))
        return;
    while (WaitForSingleObject(g_gate_open, 100) == WAIT_TIMEOUT)
        if (!IsWindow(owner))
            return;  // nobody left to read the lines: they are dropped from here on
}

struct reader_state {
    HWND owner;
    int since_gate;
};

static void post_line(const char *text, void *ctx)
{
    reader_state *st = (reader_state *)ctx;
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, 0, 0);
    wchar_t *s = n > 0 ? (wchar_t *)malloc((size_t)n * 2) : 0;
    if (!s)
        return;
    MultiByteToWideChar(CP_UTF8, 0, text, -1, s, n);
    if (!post_until(st->owner, WM_BUILD_LINE, 0, (LPARAM)s)) {
        free(s);
        return;
    }
    if (++st->since_gate >= k_burst) {
        gate_wait(st->owner);
        st->since_gate = 0;
    }
}

static DWORD WINAPI reader(void *p)
{
    reader_ctx *ctx = (reader_ctx *)p;
    reader_state st = {ctx->owner, 0};
    DWORD code = 1;
    char chunk[4096];
    DWORD got;
    line.len = 0;
    while (ReadFile(ctx->pipe, chunk, sizeof chunk, &got, 0) && got)
        line_feed(&line, chunk, got, post_line, &st);
    line_finish(&line, post_line, &st);
    WaitForSingleObject(ctx->proc, INFINITE);
    if (!GetExitCodeProcess(ctx->proc, &code))
        code = 1;
    CloseHandle(ctx->pipe);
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

int start_setup(const wchar_t *args, HWND owner, HANDLE *out_proc, HANDLE *out_job)
{
    if (!g_python[0]) {
        MessageBoxW(owner,
                    L"No se encontr\u00f3 Python. El paquete constructor trae el suyo en deps\\python; desde el "
                    L"c\u00f3digo fuente, instala Python 3.10+ (www.python.org/downloads) y vuelve a abrir esto.",
                    TITLE_MSG, MB_OK | MB_ICONERROR);
        return 0;
    }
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
    _snwprintf(cmd, 1040, L"\"%ls\" -u \"%ls\\scripts\\setup.py\"%ls%ls", g_python, g_root, args[0] ? L" " : L"",
               args);
    cmd[1039] = 0;
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(g_python, cmd, 0, 0, TRUE, CREATE_SUSPENDED | CREATE_NEW_CONSOLE, 0, g_root, &si,
                                  &pi);
    CloseHandle(wr);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started) {
        CloseHandle(rd);
        MessageBoxW(owner, k_nostart, TITLE_MSG, MB_OK | MB_ICONERROR);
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
    gate_init();
    reader_ctx *ctx = (reader_ctx *)malloc(sizeof *ctx);
    HANDLE thread = 0;
    if (ctx) {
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
        MessageBoxW(owner, k_nostart, TITLE_MSG, MB_OK | MB_ICONERROR);
        return 0;
    }
    *out_job = job;
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    *out_proc = pi.hProcess;
    CloseHandle(thread);
    return 1;
}

char *run_capture(const wchar_t *command)
{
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
    wcsncpy(c, command, 1039);
    c[1039] = 0;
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

static void log_write(HWND edit, const wchar_t *text)
{
    int n = GetWindowTextLengthW(edit);
    if (n > (int)k_logmax) {
        SendMessageW(edit, EM_SETSEL, 0, n / 2);
        SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)L"");
        n = GetWindowTextLengthW(edit);
    }
    SendMessageW(edit, EM_SETSEL, n, n);
    SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)text);
    SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)L"\r\n");
}

static void log_flush()
{
    if (!g_logn)
        return;
    g_logq[g_logn] = 0;
    g_logn = 0;
    log_write(g_logedit, g_logq);
}

// Keeps text waiting for the edit; over the limit the older half goes, as in the edit itself.
static int log_queue(HWND edit, const wchar_t *text)
{
    size_t n = wcslen(text), need = g_logn + 2 + n + 1;
    if (need > g_logcap) {
        size_t cap = need * 2;
        wchar_t *q = (wchar_t *)realloc(g_logq, cap * sizeof *q);
        if (!q)
            return 0;
        g_logq = q;
        g_logcap = cap;
    }
    if (g_logn) {
        g_logq[g_logn++] = L'\r';
        g_logq[g_logn++] = L'\n';
    }
    wmemcpy(g_logq + g_logn, text, n);
    g_logn += n;
    g_logedit = edit;
    if (g_logn > k_logmax) {
        size_t cut = g_logn / 2;
        wmemmove(g_logq, g_logq + cut, g_logn - cut);
        g_logn -= cut;
    }
    return 1;
}

// Each edit change costs about as much as a whole screen of text (the edit recounts its lines and
// redraws its scroll bar), so while more output lines wait in this thread's queue the text is
// gathered and written with the last of them, in one change. Called alone, it writes at once.
void log_append(HWND edit, const wchar_t *text)
{
    if (g_logn && g_logedit != edit)
        log_flush();
    MSG m;
    int more = PeekMessageW(&m, 0, WM_BUILD_LINE, WM_BUILD_LINE, PM_NOREMOVE);
    if (!log_queue(edit, text)) {
        log_flush();
        log_write(edit, text);
    } else if (!more) {
        log_flush();
    }
}
