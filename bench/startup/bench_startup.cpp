// Time from process start to the first painted frame of the main window, for the real
// launcher in a project folder and for a minimal one-window program, alternated in one run.
// A frame counts as painted when a pixel inside the panel shows the panel colour.
#include "app.h"
#include "project.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

static std::wstring winpath(const char *built)
{
    std::wstring p(built, built + strlen(built));
    if (!p.empty() && p[0] == L'/')
        p = L"Z:" + p;
    std::replace(p.begin(), p.end(), L'/', L'\\');
    return p;
}

// Starts exe in dir and returns the milliseconds until (x, y) of a window of class cls shows the panel colour.
static double painted_after(const std::wstring &exe, const std::wstring &dir, const wchar_t *cls, int x, int y)
{
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si = {sizeof si};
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

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 9;
    fixture::project p;
    p.install_game();
    std::wstring exe = p.root + L"\\Tarnwick.exe";
    CopyFileW(e2e::tarnwick_exe().c_str(), exe.c_str(), FALSE);
    std::wstring minimal = winpath(TARNWICK_MINIMAL);
    std::vector<double> launcher, base;
    painted_after(minimal, p.root, L"BenchMinimal", 100, 400);  // warm the file cache
    for (int i = 0; i < runs; i++) {
        base.push_back(painted_after(minimal, p.root, L"BenchMinimal", 100, 400));
        launcher.push_back(painted_after(exe, p.root, L"TarnwickLauncher", 100, 400));
    }
    double l = median(launcher), b = median(base);
    printf("start-up to first painted frame, median of %d runs under Wine\n", runs);
    printf("  minimal window : %8.1f ms\n", b);
    printf("  Tarnwick.exe   : %8.1f ms\n", l);
    printf("  ratio          : %8.2f (goal: at most 1.5)\n", b > 0 ? l / b : 0.0);
    return 0;
}
