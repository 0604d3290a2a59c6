// Build-output throughput. The Python stand-in floods 200,000 lines of 80 bytes as fast as it
// can; once through the real build view (runner, posted lines, log edit), once into a pipe
// drained by a bare reader, and once into a bare reader that makes the same changes to an edit
// control of the log's kind as the view made to its log, each as soon as its text has come: the
// limit that the edit control itself sets. Prints lines per second through to the log, whether
// every line arrived in order, the longest gap between the window's timer ticks during the
// flood, and the view's time against each of the two others.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const long k_lines = 200000;
const size_t k_width = 80;

double now_ms()
{
    static LARGE_INTEGER f;
    if (!f.QuadPart)
        QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart * 1000.0 / f.QuadPart;
}

std::wstring setup_command(const fixture::project &p)
{
    return L"\"" + p.at(L"deps\\python\\python.exe") + L"\" -u \"" + p.root + L"\\scripts\\setup.py\"";
}

// The same child with its output on a pipe; returns the read end, or null.
HANDLE child_start(const fixture::project &p, PROCESS_INFORMATION &pi)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, 0, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0))
        return 0;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = wr;
    std::wstring cmd = setup_command(p);
    BOOL started = CreateProcessW(0, &cmd[0], 0, 0, TRUE, CREATE_NO_WINDOW, 0, p.root.c_str(), &si, &pi);
    CloseHandle(wr);
    if (!started) {
        CloseHandle(rd);
        return 0;
    }
    return rd;
}

void child_end(HANDLE rd, PROCESS_INFORMATION &pi)
{
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(rd);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// Its output read and counted by a plain loop; returns the lines seen.
long bare_run(const fixture::project &p, double &ms)
{
    PROCESS_INFORMATION pi;
    double t0 = now_ms();
    HANDLE rd = child_start(p, pi);
    if (!rd)
        return -1;
    static char buf[65536];
    DWORD got;
    long lines = 0;
    while (ReadFile(rd, buf, sizeof buf, &got, 0) && got)
        lines += (long)std::count(buf, buf + got, '\n');
    child_end(rd, pi);
    ms = now_ms() - t0;
    return lines;
}

// One change that the view made to its log: the selection, then the text put in its place, which
// ends where the output (with the log's CR LF line ends) had reached: every write of the log ends
// with the last line handed over.
struct edit_op {
    WPARAM from;
    LPARAM to;
    size_t len, end;
};

// The log edit as the view made it: its styles, size and font.
struct edit_kind {
    DWORD style, exstyle;
    int cx, cy;
    LOGFONTW font;
};

// The output into an edit control of the log's kind in a window of its own, with the view's
// changes made as soon as their text has come, the window's messages handled between reads.
// Returns the final text of the edit.
std::wstring edit_run(const fixture::project &p, const edit_kind &k, const std::vector<edit_op> &ops, double &ms)
{
    static bool registered;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(0);
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = L"BenchEditBaseline";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND w = CreateWindowExW(0, L"BenchEditBaseline", L"edit", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, k.cx + 40,
                             k.cy + 60, 0, 0, GetModuleHandleW(0), 0);
    HWND edit = CreateWindowExW(k.exstyle, L"EDIT", L"", k.style, 10, 10, k.cx, k.cy, w, 0, GetModuleHandleW(0), 0);
    HFONT font = CreateFontIndirectW(&k.font);
    SendMessageW(edit, WM_SETFONT, (WPARAM)font, FALSE);
    SendMessageW(edit, EM_LIMITTEXT, 0, 0);
    drv::pump_for(300);
    std::wstring out;
    out.reserve((size_t)k_lines * (k_width + 2) + 1);
    size_t next = 0;
    PROCESS_INFORMATION pi;
    double t0 = now_ms();
    HANDLE rd = child_start(p, pi);
    static char buf[65536];
    static wchar_t wbuf[65536];
    DWORD got;
    while (rd && ReadFile(rd, buf, sizeof buf, &got, 0) && got) {
        int n = MultiByteToWideChar(CP_UTF8, 0, buf, (int)got, wbuf, 65536);  // ASCII: no sequence is cut
        for (int i = 0; i < n; i++) {
            if (wbuf[i] == L'\n')
                out += L'\r';
            out += wbuf[i];
        }
        for (; next < ops.size() && ops[next].end <= out.size(); next++) {
            const edit_op &op = ops[next];
            wchar_t after = out[op.end];
            out[op.end] = 0;
            SendMessageW(edit, EM_SETSEL, op.from, op.to);
            SendMessageW(edit, EM_REPLACESEL, FALSE, (LPARAM)(out.c_str() + op.end - op.len));
            out[op.end] = after;
        }
        MSG m;
        while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    if (rd)
        child_end(rd, pi);
    ms = now_ms() - t0;
    std::wstring text = next == ops.size() ? drv::text(edit) : std::wstring();
    DestroyWindow(w);
    DeleteObject(font);
    drv::pump_for(100);
    return text;
}

// What the main window receives, seen just before its own procedure handles it. The procedure
// is swapped rather than subclassed through the common controls, whose per-message lookup of
// the subclass data costs more under Wine than everything measured here.
struct watch_state {
    long next = 1, seen = 0;
    bool in_order = true;
    std::vector<double> ticks;
};
watch_state g_w;
WNDPROC g_own, g_own_log;
std::vector<edit_op> g_ops;
WPARAM g_selfrom;
LPARAM g_selto;

LRESULT CALLBACK watch(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_BUILD_LINE) {
        const wchar_t *line = (const wchar_t *)lp;
        if (wcstol(line, 0, 10) != g_w.next || wcslen(line) != k_width)
            g_w.in_order = false;
        g_w.next++;
        g_w.seen++;
    } else if (m == WM_TIMER) {
        g_w.ticks.push_back(now_ms());
    }
    return CallWindowProcW(g_own, w, m, wp, lp);
}

LRESULT CALLBACK watch_log(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == EM_SETSEL) {
        g_selfrom = wp;
        g_selto = lp;
    } else if (m == EM_REPLACESEL) {
        size_t n = wcslen((const wchar_t *)lp);
        g_ops.push_back({g_selfrom, g_selto, n, (size_t)g_w.seen * (k_width + 2)});
        g_selfrom += n;  // the caret follows the text put in
        g_selto = (LPARAM)g_selfrom;
    }
    return CallWindowProcW(g_own_log, w, m, wp, lp);
}

struct view_result {
    double ms, gap;
    long seen;
    bool in_order, log_ends_right;
    std::wstring log;
    edit_kind kind;
};

view_result view_run(const fixture::project &p, const std::wstring &dump)
{
    view_result r = {};
    startup(p.root.c_str(), L"Tarnwick.exe");
    HWND w = main_create(SW_SHOW);
    drv::pump_for(300, loop_msg);
    g_w = watch_state();
    g_ops.clear();
    HWND log = GetDlgItem(w, 405);
    g_own = (WNDPROC)SetWindowLongPtrW(w, GWLP_WNDPROC, (LONG_PTR)watch);
    g_own_log = (WNDPROC)SetWindowLongPtrW(log, GWLP_WNDPROC, (LONG_PTR)watch_log);
    RECT rc;
    GetWindowRect(log, &rc);
    r.kind.style = (DWORD)GetWindowLongPtrW(log, GWL_STYLE);
    r.kind.exstyle = (DWORD)GetWindowLongPtrW(log, GWL_EXSTYLE);
    r.kind.cx = rc.right - rc.left;
    r.kind.cy = rc.bottom - rc.top;
    GetObjectW((HFONT)SendMessageW(log, WM_GETFONT, 0, 0), sizeof r.kind.font, &r.kind.font);
    SetWindowTextW(GetDlgItem(w, 400), dump.c_str());
    double t0 = now_ms();
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(402, BN_CLICKED), (LPARAM)GetDlgItem(w, 402));
    drv::pump_until([] { return !g_bproc; }, 1200000, loop_msg);
    double t1 = now_ms();
    r.ms = t1 - t0;
    r.seen = g_w.seen;
    r.in_order = g_w.in_order && g_w.seen == k_lines;
    double last = t0;
    for (double t : g_w.ticks) {
        r.gap = std::max(r.gap, t - last);
        last = t;
    }
    r.gap = std::max(r.gap, t1 - last);
    r.log = drv::text(log);
    std::wstring want = std::to_wstring(k_lines) + L" " + std::wstring(k_width - 7, L'x') + L"\r\n";
    r.log_ends_right =
        r.log.size() >= want.size() && r.log.compare(r.log.size() - want.size(), want.size(), want) == 0;
    SetWindowLongPtrW(log, GWLP_WNDPROC, (LONG_PTR)g_own_log);
    SetWindowLongPtrW(w, GWLP_WNDPROC, (LONG_PTR)g_own);
    DestroyWindow(w);
    g_tip = 0;
    drv::pump_for(100, loop_msg);
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    if (runs < 1)
        runs = 1;
    fixture::project p;
    p.install_python();
    p.script(L"setup.py", "flood " + std::to_string(k_lines) + " " + std::to_string(k_width));
    std::wstring dump = p.make_dump();
    printf("flood: %ld lines of %zu bytes, %d runs\n", k_lines, k_width, runs);
    printf("%-4s %8s %8s %8s %10s %7s %6s %9s %13s %7s %7s\n", "run", "bare ms", "edit ms", "view ms", "lines/s",
           "writes", "same", "in order", "longest tick", "x bare", "x edit");
    std::vector<double> bare, edit, view, gaps;
    bool all = true;
    for (int i = 0; i < runs; i++) {
        double bms = 0, ems = 0;
        long blines = bare_run(p, bms);
        view_result v = view_run(p, dump);
        bool same = edit_run(p, v.kind, g_ops, ems) == v.log;
        bool ok = v.in_order && v.log_ends_right && blines == k_lines;
        all = all && ok && same;
        bare.push_back(bms);
        edit.push_back(ems);
        view.push_back(v.ms);
        gaps.push_back(v.gap);
        printf("%-4d %8.0f %8.0f %8.0f %10.0f %7zu %6s %9s %10.0f ms %7.2f %7.2f\n", i + 1, bms, ems, v.ms,
               k_lines * 1000.0 / v.ms, g_ops.size(), same ? "yes" : "NO", ok ? "yes" : "NO", v.gap, v.ms / bms,
               v.ms / ems);
        fflush(stdout);
    }
    std::sort(bare.begin(), bare.end());
    std::sort(edit.begin(), edit.end());
    std::sort(view.begin(), view.end());
    double bm = bare[bare.size() / 2], em = edit[edit.size() / 2], vm = view[view.size() / 2];
    printf("median: bare %.0f ms, edit %.0f ms, view %.0f ms (%.0f lines/s); view against bare %.2f, against edit "
           "%.2f; longest tick gap %.0f ms; every line in order, same log: %s\n",
           bm, em, vm, k_lines * 1000.0 / vm, vm / bm, vm / em, *std::max_element(gaps.begin(), gaps.end()),
           all ? "yes" : "NO");
    return all ? 0 : 1;
}
