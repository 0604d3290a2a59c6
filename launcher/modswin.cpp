// Mods window: placeholder until the area lands; it keeps only the frame's duties.
#include "tarnwick.h"

LRESULT CALLBACK mwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_CREATE:
        g_mwin = w;
        return 0;
    case WM_DESTROY:
        g_mwin = 0;
        tool_closed();
        return 0;
    case WM_ERASEBKGND:
        return tool_erase(w, (HDC)wp);
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL)
            DestroyWindow(w);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}
