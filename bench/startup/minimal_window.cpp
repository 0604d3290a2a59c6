// The baseline: one plain window that paints the launcher's panel colour and nothing else.
#include "baseline.h"

static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT) {
        baseline_paint(w);
        return 0;
    }
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int show)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.lpszClassName = L"BenchMinimal";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, L"BenchMinimal", L"minimal", WS_OVERLAPPEDWINDOW, 100, 100, 780, 756, 0, 0, inst, 0);
    ShowWindow(w, show);
    return baseline_loop();
}
