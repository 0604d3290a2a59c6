// What both baseline programs share: painting the launcher's panel colour, and the message loop.
#pragma once

#include <windows.h>

inline void baseline_paint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HBRUSH b = CreateSolidBrush(RGB(15, 20, 36));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(w, &ps);
}

inline int baseline_loop()
{
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
