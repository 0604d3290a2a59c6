// Time from process start to the first painted frame of the main window, for the real
// launcher in a project folder, for a minimal one-window program and for a bare program with
// the controls of each view (the limit Wine's controls set), alternated in one run.
// A frame counts as painted when a pixel in the left panel's margin shows the panel colour.
#include "app.h"
#include "project.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

// Starts exe with args in dir and returns the milliseconds until (x, y) of a window of class cls
// shows the panel colour.
static double painted_after(const std::wstring &exe, const wchar_t *args, const std::wstring &dir, const wchar_t *cls,
                            int x, int y)
{
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(exe.c_str(), &cmd[0], 0, 0, FALSE, 0, 0, dir.c_str(), &si, &pi))
        return -1;
    double ms = -1;
    for (int i = 0; i < 20000; i++) {
        HWND w = drv::find_top(cls, nullptr, pi.dwProcessId);
        if (w && IsWindowVisible(w)) {
            HDC dc = GetDC(w);
            COLORREF c = GetPixel(dc, x, y);
            ReleaseDC(w, dc);
            if (c == RGB(15, 20, 36)) {
                QueryPerformanceCounter(&t1);
                ms = (t1.QuadPart - t0.QuadPart) * 1000.0 / f.QuadPart;
                break;
            }
        }
        Sleep(1);
    }
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ms;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

static double ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

// One program of the run: where it starts, the class of its window and the pixel that tells the frame.
struct program {
    const char *name;
    std::wstring exe;
    const wchar_t *args;
    std::wstring dir;
    const wchar_t *cls;
    int x, y;
    std::vector<double> ms = {};
};

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 9;
    if (runs < 1)
        runs = 1;
    fixture::project unbuilt, built;
    built.install_game();
    std::wstring exe[2] = {unbuilt.root + L"\\Tarnwick.exe", built.root + L"\\Tarnwick.exe"};
    for (const std::wstring &e : exe)
        CopyFileW(e2e::tarnwick_exe().c_str(), e.c_str(), FALSE);
    std::wstring minimal = fixture::build_path(TARNWICK_MINIMAL), bare = fixture::build_path(TARNWICK_CONTROLS);
    program p[5] = {
        {"minimal window", minimal, L"", unbuilt.root, L"BenchMinimal", 100, 400},
        {"bare controls, build view", bare, L"build", unbuilt.root, L"BenchControls", 20, 500},
        {"Tarnwick.exe, build view", exe[0], L"", unbuilt.root, L"TarnwickLauncher", 20, 500},
        {"bare controls, settings view", bare, L"settings", unbuilt.root, L"BenchControls", 20, 500},
        {"Tarnwick.exe, settings view", exe[1], L"", built.root, L"TarnwickLauncher", 20, 500},
    };
    for (program &q : p)  // warm the file cache
        painted_after(q.exe, q.args, q.dir, q.cls, q.x, q.y);
    for (int i = 0; i < runs; i++)
        for (program &q : p)
            q.ms.push_back(painted_after(q.exe, q.args, q.dir, q.cls, q.x, q.y));

    printf("start-up to first painted frame under Wine, median (range) of %d runs\n", runs);
    for (const program &q : p) {
        auto lo_hi = std::minmax_element(q.ms.begin(), q.ms.end());
        printf("  %-30s: %8.1f ms  (%.1f to %.1f)\n", q.name, median(q.ms), *lo_hi.first, *lo_hi.second);
    }
    printf("ratios           against the minimal window   against the bare controls\n");
    static const char *const k_view[2] = {"build", "settings"};
    for (int v = 0; v < 2; v++) {
        double t = median(p[2 + 2 * v].ms);
        printf("  %-14s %6.2f (goal: at most 1.5)     %6.2f (goal: at most 1.2)\n", k_view[v], ratio(t, median(p[0].ms)),
               ratio(t, median(p[1 + 2 * v].ms)));
    }
    return 0;
}
