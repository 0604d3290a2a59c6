// Time from process start to the first painted frame of the main window, for the real
// launcher in a project folder and for a minimal one-window program, alternated in one run.
// A frame counts as painted when a pixel in the left panel's margin shows the panel colour.
#include "app.h"
#include "project.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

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
    fixture::project unbuilt, built;
    built.install_game();
    std::wstring exe[2] = {unbuilt.root + L"\\Tarnwick.exe", built.root + L"\\Tarnwick.exe"};
    for (const std::wstring &e : exe)
        CopyFileW(e2e::tarnwick_exe().c_str(), e.c_str(), FALSE);
    std::wstring minimal = fixture::build_path(TARNWICK_MINIMAL);
    std::vector<double> view[2], base;
    painted_after(minimal, unbuilt.root, L"BenchMinimal", 100, 400);  // warm the file cache
    for (int i = 0; i < runs; i++) {
        base.push_back(painted_after(minimal, unbuilt.root, L"BenchMinimal", 100, 400));
        view[0].push_back(painted_after(exe[0], unbuilt.root, L"TarnwickLauncher", 20, 500));
        view[1].push_back(painted_after(exe[1], built.root, L"TarnwickLauncher", 20, 500));
    }
    double b = median(base), v0 = median(view[0]), v1 = median(view[1]);
    printf("start-up to first painted frame, median of %d runs under Wine\n", runs);
    printf("  minimal window              : %8.1f ms\n", b);
    printf("  Tarnwick.exe, build view    : %8.1f ms   ratio %.2f (goal: at most 1.5)\n", v0, b > 0 ? v0 / b : 0.0);
    printf("  Tarnwick.exe, settings view : %8.1f ms   ratio %.2f (goal: at most 1.5)\n", v1, b > 0 ? v1 / b : 0.0);
    return 0;
}
