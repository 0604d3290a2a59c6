// Main window shell: message routing for both views, double-buffered painting,
// the owner-drawn big button, control colours, closing and the game-exit poll.
#include "tarnwick.h"

#include <stdio.h>
#include <uxtheme.h>

// Set in WM_CREATE before either view builds its controls, since mk parents them to it.
HWND g_main;
// 1 while the mouse is over the hooked button; play_hover sets it and draw_big_button reads it.
int g_playhot;

// Credits the earlier open-source work the launcher grew from, as its licence asks.
static const wchar_t k_credit[] =
    L"Basado en dos proyectos anteriores de c\u00f3digo abierto, con gratitud a sus autores y seg\u00fan su licencia.";

// Panel boxes in units scaled through S: one for the build view, two for the settings view, titled
// by k_title.
static const RECT k_bpanel = {14, 232, 766, 660};
static const RECT k_panel[2] = {{14, 232, 454, 692}, {466, 232, 766, 692}};
static const wchar_t *const k_title[2] = {L"GR\u00c1FICOS", L"MANDO"};

struct button_colors {
    COLORREF top, bottom, border, text;
};
// Indexed by draw_big_button's state, 0 disabled, 1 pressed, 2 hot, 3 normal, so this order must
// match it.
static const button_colors k_button[4] = {
    {RGB(52, 56, 70), RGB(40, 43, 56), col_border, col_grey},            // disabled
    {RGB(196, 140, 52), RGB(150, 100, 30), RGB(120, 78, 22), RGB(30, 18, 4)},  // pressed
    {RGB(255, 226, 150), RGB(214, 156, 62), RGB(120, 78, 22), RGB(30, 18, 4)}, // hot
    {RGB(244, 208, 124), RGB(194, 136, 48), RGB(120, 78, 22), RGB(30, 18, 4)}, // normal
};

// Adds WS_CHILD and WS_VISIBLE, scales the box through S and gives the control g_font; id becomes
// its control ID.
HWND mk_child(HWND parent, const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy,
              int id)
{
    HWND c = CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, S(x), S(y), S(cx), S(cy), parent,
                             (HMENU)(INT_PTR)id, GetModuleHandleW(0), 0);
    if (c)
        SendMessageW(c, WM_SETFONT, (WPARAM)g_font, FALSE);
    return c;
}

HWND mk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id)
{
    HWND c = mk_child(g_main, cls, text, style, x, y, cx, cy, id);
    if (!c)
        return 0;
    // Combo boxes and edits take one dark theme, trackbars and plain buttons another; owner-drawn
    // buttons, found by the low four style bits, are left alone since draw_big_button paints them.
    if (!wcscmp(cls, L"COMBOBOX") || !wcscmp(cls, L"EDIT"))
        theme_dark(c, L"DarkMode_CFD");
    else if ((!wcscmp(cls, L"BUTTON") && (style & 0xF) != BS_OWNERDRAW) || !wcscmp(cls, L"msctls_trackbar32"))
        theme_dark(c, L"DarkMode_Explorer");
    return c;
}

void theme_dark(HWND ctl, const wchar_t *style)
{
    // The dark-mode call is used only where its pointer was found; the theme is set either way.
    if (p_AllowDarkModeForWindow)
        p_AllowDarkModeForWindow(ctl, TRUE);
    SetWindowTheme(ctl, style, 0);
}

void set_window_icon(HWND w)
{
    wchar_t path[MAX_PATH];
    // Without the icon file the window keeps its default icons; each size is loaded separately at
    // its system metric.
    if (!below_root(path, rp_icon))
        return;
    HICON big = (HICON)LoadImageW(0, path, IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                  LR_LOADFROMFILE);
    HICON small = (HICON)LoadImageW(0, path, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE);
    if (big)
        SendMessageW(w, WM_SETICON, ICON_BIG, (LPARAM)big);
    if (small)
        SendMessageW(w, WM_SETICON, ICON_SMALL, (LPARAM)small);
}

// Resets character spacing to 0 so later text is not spread.
static void text_at(HDC dc, HFONT f, COLORREF c, int extra, int x, int y, const wchar_t *s)
{
    SelectObject(dc, f);
    SetTextColor(dc, c);
    SetTextCharacterExtra(dc, extra);
    TextOutW(dc, x, y, s, (int)wcslen(s));
    SetTextCharacterExtra(dc, 0);
}

static void paint_panel(HDC dc, const RECT &k, const wchar_t *title, HPEN border, HPEN gold)
{
    int l = S(k.left), t = S(k.top), r = S(k.right), b = S(k.bottom);
    HGDIOBJ op = SelectObject(dc, border), ob = SelectObject(dc, g_brpanel);
    // Rounded box, then a rule under the title with a short gold stretch at its left end; pen and
    // brush are put back before the title is drawn.
    RoundRect(dc, l, t, r, b, S(12), S(12));
    MoveToEx(dc, l + S(16), t + S(36), 0);
    LineTo(dc, r - S(16), t + S(36));
    SelectObject(dc, gold);
    MoveToEx(dc, l + S(16), t + S(36), 0);
    LineTo(dc, l + S(52), t + S(36));
    SelectObject(dc, op);
    SelectObject(dc, ob);
    SetTextColor(dc, col_gold);
    SetTextCharacterExtra(dc, 3);
    TextOutW(dc, l + S(16), t + S(12), title, (int)wcslen(title));
    SetTextCharacterExtra(dc, 0);
}

static void paint(HWND w)
{
    PAINTSTRUCT ps;
    HDC pdc = BeginPaint(w, &ps);
    RECT rc;
    GetClientRect(w, &rc);
    // Everything is drawn into a memory bitmap and copied once, which with WM_ERASEBKGND returning
    // 1 keeps the window from flickering.
    HDC dc = CreateCompatibleDC(pdc);
    HBITMAP bmp = CreateCompatibleBitmap(pdc, rc.right, rc.bottom);
    HGDIOBJ obmp = SelectObject(dc, bmp), ofont = SelectObject(dc, g_font);

    FillRect(dc, &rc, g_brbg);
    SetBkMode(dc, TRANSPARENT);
    // Without the banner art the name is drawn in the title font in its place.
    if (g_art) {
        HDC adc = CreateCompatibleDC(dc);
        HGDIOBJ oa = SelectObject(adc, g_art);
        BitBlt(dc, 0, 0, S(780), S(244), adc, 0, 0, SRCCOPY);
        SelectObject(adc, oa);
        DeleteDC(adc);
    } else {
        RECT tr = {0, S(60), rc.right, S(150)};
        SelectObject(dc, g_titlefont);
        SetTextColor(dc, col_gold);
        SetTextCharacterExtra(dc, 6);
        DrawTextW(dc, L"OLVENAR", -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SetTextCharacterExtra(dc, 0);
    }
    text_at(dc, g_headfont, col_head, 3, S(18), S(14),
            L"QUILLMERE 2 RECOMPILED  \u00b7  EDICI\u00d3N OLVENAR");
    text_at(dc, g_smallfont, col_head, 0, S(18), S(244) - S(52), k_credit);

    HPEN border = CreatePen(PS_SOLID, 1, col_border), gold = CreatePen(PS_SOLID, S(2), col_gold);
    if (g_mode)
        paint_panel(dc, k_bpanel, L"COMPILAR EL JUEGO", border, gold);
    else
        for (int i = 0; i < 2; i++)
            paint_panel(dc, k_panel[i], k_title[i], border, gold);
    DeleteObject(border);
    DeleteObject(gold);

    BitBlt(pdc, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
    // The old bitmap and font go back into the memory DC before the bitmap is deleted.
    SelectObject(dc, ofont);
    SelectObject(dc, obmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    EndPaint(w, &ps);
}

void draw_big_button(const DRAWITEMSTRUCT *d)
{
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    FillRect(dc, &r, g_brbg);
    HRGN rgn = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, S(10), S(10));
    // The gradient is clipped to the rounded region, and the same region is then framed with the
    // border colour.
    SelectClipRgn(dc, rgn);

    // Disabled wins over pressed, and pressed over hot.
    int st = (d->itemState & ODS_DISABLED) ? 0 : (d->itemState & ODS_SELECTED) ? 1 : g_playhot ? 2 : 3;
    const button_colors &c = k_button[st];
    // TRIVERTEX channels are 16-bit, so each 8-bit colour is shifted up by 8.
    TRIVERTEX v[2] = {
        {r.left, r.top, (COLOR16)(GetRValue(c.top) << 8), (COLOR16)(GetGValue(c.top) << 8),
         (COLOR16)(GetBValue(c.top) << 8), 0},
        {r.right, r.bottom, (COLOR16)(GetRValue(c.bottom) << 8), (COLOR16)(GetGValue(c.bottom) << 8),
         (COLOR16)(GetBValue(c.bottom) << 8), 0},
    };
    GRADIENT_RECT gr = {0, 1};
    GradientFill(dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_V);
    SelectClipRgn(dc, 0);
    HBRUSH fb = CreateSolidBrush(c.border);
    FrameRgn(dc, rgn, fb, 1, 1);
    DeleteObject(fb);
    DeleteObject(rgn);

    wchar_t text[32];
    // At most 31 characters, drawn upper-cased with wide spacing.
    GetWindowTextW(d->hwndItem, text, 32);
    CharUpperW(text);
    HGDIOBJ of = SelectObject(dc, g_bigfont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c.text);
    SetTextCharacterExtra(dc, 4);
    RECT tr = r;
    tr.left += S(4);
    DrawTextW(dc, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextCharacterExtra(dc, 0);
    SelectObject(dc, of);

    if ((d->itemState & ODS_FOCUS) && !(d->itemState & ODS_NOFOCUSRECT)) {
        RECT fr = r;
        InflateRect(&fr, -S(4), -S(4));
        DrawFocusRect(dc, &fr);
    }
}

LRESULT CALLBACK play_hover(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref)
{
    // The first move in asks for WM_MOUSELEAVE and repaints hot; g_playhot keeps later moves from
    // asking again. Every message still goes on to DefSubclassProc.
    if (m == WM_MOUSEMOVE && !g_playhot) {
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, w, 0};
        TrackMouseEvent(&t);
        g_playhot = 1;
        InvalidateRect(w, 0, FALSE);
    } else if (m == WM_MOUSELEAVE) {
        g_playhot = 0;
        InvalidateRect(w, 0, FALSE);
    }
    return DefSubclassProc(w, m, wp, lp);
}

static LRESULT static_color(HDC dc, HWND ctl)
{
    // Panel colours by default, the window background for g_status; the active view's hook may
    // change all three, and the returned brush paints the control's background.
    COLORREF fg = col_text, bg = col_panel;
    HBRUSH br = g_brpanel;
    if (ctl == g_status) {
        fg = col_muted;
        bg = col_bg;
        br = g_brbg;
    }
    if (g_mode)
        bview_color(ctl, &fg, &bg, &br);
    else
        sview_color(ctl, &fg, &bg, &br);
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    return (LRESULT)br;
}

static void on_close(HWND w)
{
    // During a build, closing needs a yes only while g_bproc is set, and then ends the job;
    // settings ask to save when changed, where Cancel or a failed save keeps the window open and
    // No closes without saving.
    if (g_mode) {
        if (g_bproc && MessageBoxW(w, L"\u00bfDetener la compilaci\u00f3n? Los pasos ya terminados se conservan.",
                                   TITLE_ASK, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (g_bjob)
            TerminateJobObject(g_bjob, 1);
    } else if (settings_changed()) {
        int a = MessageBoxW(w, L"\u00bfGuardar los ajustes cambiados?", TITLE_ASK, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (a == IDCANCEL || (a == IDYES && !save_all()))
            return;
    }
    DestroyWindow(w);
}

void game_poll()
{
    // Checks without waiting; on exit the handle is closed, the button re-enabled and the code
    // shown, 0 when it cannot be read.
    if (!g_proc || WaitForSingleObject(g_proc, 0) != WAIT_OBJECT_0)
        return;
    DWORD code = 0;
    if (!GetExitCodeProcess(g_proc, &code))
        code = 0;
    CloseHandle(g_proc);
    g_proc = 0;
    log_exit(code);
    EnableWindow(g_play, TRUE);
    SetWindowTextW(g_play, L"Jugar");
    wchar_t s[128];
    _snwprintf(s, 128, L"El juego se ha cerrado (c\u00f3digo %ld; registro: build\\play\\stdout.txt).", (long)code);
    // _snwprintf does not terminate a cut string, so the last slot is set.
    s[127] = 0;
    SetWindowTextW(g_status, s);
}

LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_CREATE:
        g_main = w;
        if (g_mode)
            bview_create();
        else
            sview_create();
        // Timer 1 fires every 500 ms for the build clock and the game poll.
        SetTimer(w, 1, 500, 0);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        on_close(w);
        return 0;
    case WM_DRAWITEM:
        if (wp == 402 || wp == 204) {
            draw_big_button((const DRAWITEMSTRUCT *)lp);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        // IDCANCEL and 205 go through WM_CLOSE so they get the same confirmation as the close box.
        if (LOWORD(wp) == IDCANCEL || LOWORD(wp) == 205) {
            SendMessageW(w, WM_CLOSE, 0, 0);
            return 0;
        }
        if (g_mode)
            bview_command(LOWORD(wp), HIWORD(wp), (HWND)lp);
        else
            sview_command(LOWORD(wp), HIWORD(wp), (HWND)lp);
        return 0;
    case WM_TIMER:
        if (g_mode && g_bproc)
            bview_clock();
        game_poll();
        return 0;
    case WM_HSCROLL:
        sview_hscroll((HWND)lp);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor((HDC)wp, col_text);
        SetBkColor((HDC)wp, col_field);
        return (LRESULT)g_brfield;
    case WM_CTLCOLORSTATIC:
        return static_color((HDC)wp, (HWND)lp);
    case WM_DROPFILES:
        bview_drop((HDROP)wp);
        return 0;
    case WM_BUILD_LINE:
        bview_line((const wchar_t *)lp);
        // The line is freed here after use, so whoever sends it must allocate it with malloc and
        // not use it afterwards.
        free((void *)lp);
        return 0;
    case WM_BUILD_DONE:
        bview_done((DWORD)wp);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}
