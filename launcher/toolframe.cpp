// Tool window frame: the keys, HDR and mods windows are modal, fixed-size windows owned by
// the main window and centred on it; one pattern with a row of constants for each.
#include "tarnwick.h"

HWND g_kwin, g_hwin, g_mwin;

struct tool_frame {
    const wchar_t *cls;
    int cw, ch;  // client size at 96 DPI
    const wchar_t *title;
    WNDPROC proc;
    HWND *handle;
};

static const DWORD k_toolstyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
static const DWORD k_toolexstyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;

static void tool_open(const tool_frame &t, int *reg)
{
    if (*t.handle) {
        SetForegroundWindow(*t.handle);
        return;
    }
    HINSTANCE inst = GetModuleHandleW(0);
    if (!*reg) {
        WNDCLASSEXW wc;
        ZeroMemory(&wc, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = t.proc;
        wc.hInstance = inst;
        wc.hCursor = LoadCursorW(0, IDC_ARROW);
        wc.hbrBackground = g_brpanel;
        wc.lpszClassName = t.cls;
        // A failure is tried again at the next opening; this one's creation then fails.
        if (RegisterClassExW(&wc))
            *reg = 1;
    }

    RECT r = {0, 0, MulDiv(t.cw, g_dpi, 96), MulDiv(t.ch, g_dpi, 96)};
    AdjustWindowRectEx(&r, k_toolstyle, FALSE, k_toolexstyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Centred on the main window even when that puts part of it off the screen.
    RECT m;
    GetWindowRect(g_main, &m);
    int x = m.left + ((m.right - m.left) - w) / 2;
    int y = m.top + ((m.bottom - m.top) - h) / 2;

    // WM_CREATE builds and loads the whole window inside this call.
    HWND win = CreateWindowExW(k_toolexstyle, t.cls, t.title, k_toolstyle, x, y, w, h, g_main, 0, inst, 0);
    if (!win)
        return;
    caption_dark(win);
    EnableWindow(g_main, FALSE);
    ShowWindow(win, SW_SHOW);
}

void keys_window()
{
    static int reg;
    static const tool_frame k = {L"TarnwickKeys", 900, 536, L"Teclado y rat\u00f3n", kwndproc, &g_kwin};
    tool_open(k, &reg);
}

void hdr_window()
{
    static int reg;
    static const tool_frame k = {L"TarnwickHdr", 600, 360, L"HDR y color avanzado", hwndproc, &g_hwin};
    tool_open(k, &reg);
}

void mods_window()
{
    static int reg;
    static const tool_frame k = {L"TarnwickMods", 760, 620, L"Mods", mwndproc, &g_mwin};
    tool_open(k, &reg);
}

int tool_erase(HWND w, HDC dc)
{
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, g_brpanel);
    return 1;
}

// Runs while the tool window still exists, so the main window, enabled again, is the
// window that takes the activation back.
void tool_closed()
{
    EnableWindow(g_main, TRUE);
    SetForegroundWindow(g_main);
}
