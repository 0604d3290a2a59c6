// Build-output throughput. The Python stand-in floods 200,000 lines of 80 bytes as fast as it
// can; once through the real build view (runner, posted lines, log edit) and once into a pipe
// drained by a bare reader. Prints lines per second through to the log, whether every line
// arrived in order, the longest gap between the window's timer ticks during the flood, and the
// ratio of the two times.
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

// The same child, its output read and counted by a plain loop; returns the lines seen.
long bare_run(const fixture::project &p, double &ms)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, 0, TRUE};
    HANDLE rd, wr;
    CreatePipe(&rd, &wr, &sa, 0);
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = wr;
    std::wstring cmd = setup_command(p);
    PROCESS_INFORMATION pi;
    double t0 = now_ms();
    if (!CreateProcessW(0, &cmd[0], 0, 0, TRUE, CREATE_NO_WINDOW, 0, p.root.c_str(), &si, &pi)) {
        CloseHandle(rd);
        CloseHandle(wr);
        return -1;
    }
    CloseHandle(wr);
    static char buf[65536];
    DWORD got;
    long lines = 0;
    while (ReadFile(rd, buf, sizeof buf, &got, 0) && got)
        lines += (long)std::count(buf, buf + got, '\n');
    WaitForSingleObject(pi.hProcess, INFINITE);
    ms = now_ms() - t0;
    CloseHandle(rd);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return lines;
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
WNDPROC g_own;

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

struct view_result {
    double ms, gap;
    long seen;
    bool in_order, log_ends_right;
};

view_result view_run(const fixture::project &p, const std::wstring &dump)
{
    view_result r = {};
    startup(p.root.c_str(), L"Tarnwick.exe");
    HWND w = main_create(SW_SHOW);
    drv::pump_for(300, loop_msg);
    g_w = watch_state();
    g_own = (WNDPROC)SetWindowLongPtrW(w, GWLP_WNDPROC, (LONG_PTR)watch);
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
    std::wstring log = drv::text(GetDlgItem(w, 405));
    std::wstring want = std::to_wstring(k_lines) + L" " + std::wstring(k_width - 7, L'x') + L"\r\n";
    r.log_ends_right = log.size() >= want.size() && log.compare(log.size() - want.size(), want.size(), want) == 0;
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
    printf("%-4s %10s %10s %12s %9s %9s %13s %7s\n", "run", "bare ms", "view ms", "lines/s", "arrived", "in order",
           "longest tick", "ratio");
    std::vector<double> bare, view, gaps;
    bool all = true;
    for (int i = 0; i < runs; i++) {
        double bms = 0;
        long blines = bare_run(p, bms);
        view_result v = view_run(p, dump);
        bool ok = v.in_order && v.log_ends_right && blines == k_lines;
        all = all && ok;
        bare.push_back(bms);
        view.push_back(v.ms);
        gaps.push_back(v.gap);
        printf("%-4d %10.0f %10.0f %12.0f %9ld %9s %10.0f ms %7.2f\n", i + 1, bms, v.ms, k_lines * 1000.0 / v.ms,
               v.seen, ok ? "yes" : "NO", v.gap, v.ms / bms);
        fflush(stdout);
    }
    std::sort(bare.begin(), bare.end());
    std::sort(view.begin(), view.end());
    double bm = bare[bare.size() / 2], vm = view[view.size() / 2];
    printf("median: bare %.0f ms, view %.0f ms (%.0f lines/s), ratio %.2f; longest tick gap %.0f ms; "
           "every line in order: %s\n",
           bm, vm, k_lines * 1000.0 / vm, vm / bm, *std::max_element(gaps.begin(), gaps.end()), all ? "yes" : "NO");
    return all ? 0 : 1;
}
