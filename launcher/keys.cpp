// Keyboard and mouse window: two key slots for each of 24 actions, bound by capturing the
// next press (the message loop hands it to kassign), and the three mouse settings; all of
// it lives in [keyboard] of controllers.ini.
#include "tarnwick.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

int g_kcap = -1;
static unsigned g_kv[24][2];   // shown and edited
static unsigned g_kv0[24][2];  // as read at the last opening: what "Guardar" compares the window and the file with
static int g_kmouse0, g_kinv0, g_ksens0;
static int g_kunread;          // the last opening could not read the file: g_kv0 holds the defaults
static HWND g_kslot[48], g_kmouse, g_kinv, g_ksens, g_ksensv, g_knote;

static const wchar_t k_khint[] =
    L"Haz clic en una casilla y pulsa una tecla o un bot\u00f3n del rat\u00f3n. Supr borra la casilla.";

HWND kmk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id)
{
    HWND c = mk_child(g_kwin, cls, text, style, x, y, cx, cy, id);
    if (!c)
        return 0;
    if (!wcscmp(cls, L"BUTTON") || !wcscmp(cls, L"msctls_trackbar32"))
        theme_dark(c, L"DarkMode_Explorer");
    return c;
}

static void kcreate()
{
    kmk(L"STATIC",
        L"Dos teclas o botones del rat\u00f3n por acci\u00f3n. La distribuci\u00f3n sigue la del Quillmere original "
        L"de PC.",
        0, 20, 14, 860, 20, -1);
    for (int r = 0; r < 24; r++) {
        int n = r % 12, x = r < 12 ? 0 : 440;
        kmk(L"STATIC", k_krow[r].label, 0, x + 20, 51 + 32 * n, 170, 20, -1);
        g_kslot[2 * r] = kmk(L"BUTTON", L"", WS_TABSTOP, x + 192, 46 + 32 * n, 120, 28, 600 + 2 * r);
        g_kslot[2 * r + 1] = kmk(L"BUTTON", L"", WS_TABSTOP, x + 318, 46 + 32 * n, 120, 28, 601 + 2 * r);
    }
    g_kmouse = kmk(L"BUTTON", L"", WS_TABSTOP | BS_AUTOCHECKBOX, 20, 446, 20, 20, 700);
    kmk(L"STATIC", L"El rat\u00f3n mueve la c\u00e1mara", 0, 44, 448, 220, 20, -1);
    kmk(L"STATIC", L"Sensibilidad del rat\u00f3n", 0, 300, 448, 130, 20, -1);
    g_ksens = kmk(L"msctls_trackbar32", L"", WS_TABSTOP, 430, 444, 200, 26, 701);
    SendMessageW(g_ksens, TBM_SETRANGE, TRUE, MAKELPARAM(1, 50));
    SendMessageW(g_ksens, TBM_SETTICFREQ, 5, 0);
    g_ksensv = kmk(L"STATIC", L"", 0, 636, 448, 40, 20, 706);
    g_kinv = kmk(L"BUTTON", L"", WS_TABSTOP | BS_AUTOCHECKBOX, 690, 446, 20, 20, 702);
    kmk(L"STATIC", L"Invertir vertical", 0, 714, 448, 160, 20, -1);
    g_knote = kmk(L"STATIC", k_khint, 0, 20, 492, 470, 34, 707);
    SendMessageW(g_knote, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
    kmk(L"BUTTON", L"Valores predeterminados", WS_TABSTOP, 500, 484, 150, 34, 703);
    kmk(L"BUTTON", L"Guardar", WS_TABSTOP, 660, 484, 100, 34, 704);
    kmk(L"BUTTON", L"Cancelar", WS_TABSTOP, 770, 484, 100, 34, 705);
}

static void ksens_show()
{
    char s[16];
    ksens_text((int)SendMessageW(g_ksens, TBM_GETPOS, 0, 0), s);
    wchar_t w[16];
    MultiByteToWideChar(CP_ACP, 0, s, -1, w, 16);
    SetWindowTextW(g_ksensv, w);
}

// The bindings and mouse settings of a loaded file; a missing file or section reads as the defaults.
static void kread(const ini_doc *d, unsigned kv[24][2], int *mouse, int *inv, int *sens)
{
    char v[64];
    for (int r = 0; r < 24; r++)
        kparse(ini_get(d, "keyboard", k_krow[r].key, 1, v, sizeof v) ? v : k_krow[r].def, kv[r]);
    *mouse = ini_get(d, "keyboard", "mouse_camera", 1, v, sizeof v) ? kcam_on(v) : 1;
    *inv = ini_get(d, "keyboard", "mouse_invert_y", 1, v, sizeof v) ? kinv_on(v) : 0;
    *sens = ini_get(d, "keyboard", "mouse_sensitivity", 1, v, sizeof v) ? ksens_tenths(v) : 10;
}

void kload(int defaults)
{
    int mouse = 1, inv = 0, sens = 10, unread = 0;
    if (defaults) {
        for (int r = 0; r < 24; r++)
            kparse(k_krow[r].def, g_kv[r]);
    } else {
        ini_doc d;
        ini_load(&d, g_ini[1]);
        unread = g_kunread = d.keep;
        kread(&d, g_kv, &mouse, &inv, &sens);
        ini_free(&d);
        memcpy(g_kv0, g_kv, sizeof g_kv);
        g_kmouse0 = mouse;
        g_kinv0 = inv;
        g_ksens0 = sens;
    }
    SendMessageW(g_kmouse, BM_SETCHECK, mouse ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(g_kinv, BM_SETCHECK, inv ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(g_ksens, TBM_SETPOS, TRUE, sens < 1 ? 1 : sens > 50 ? 50 : sens);
    ksens_show();
    g_kcap = -1;
    kshow_all();
    if (unread) {
        wchar_t note[128];
        unread_text(L"controllers.ini", note, 128);
        SetWindowTextW(g_knote, note);
    }
}

void kshow_all()
{
    for (int s = 0; s < 48; s++) {
        wchar_t t[48];
        if (s == g_kcap)
            wcscpy(t, L"pulsa una tecla...");
        else
            kshow(g_kv[s / 2][s % 2], t);
        SetWindowTextW(g_kslot[s], t);
    }
}

void kassign(unsigned code)
{
    if (g_kcap < 0 || g_kcap > 47)
        return;
    int from = kmove(g_kv, g_kcap, code);
    wchar_t note[160];
    if (from >= 0) {
        wchar_t k[48];
        kshow(code, k);
        _snwprintf(note, 160, L"%ls pasa aqu\u00ed desde %ls.", k, k_krow[from].label);
        note[159] = 0;
    }
    g_kcap = -1;
    kshow_all();
    SetWindowTextW(g_knote, from >= 0 ? note : k_khint);
}

// 1 when the file sets otherwise than the last opening read it something that "Guardar" writes
// with mouse, inv and sens: a mouse setting the user changed, or any binding once one is
// written, since a key bound to one action was taken from the others as the window showed them.
static int kmoved(const ini_doc *d, int mouse, int inv, int sens)
{
    unsigned kv[24][2];
    int fmouse, finv, fsens;
    kread(d, kv, &fmouse, &finv, &fsens);
    return (memcmp(g_kv, g_kv0, sizeof kv) && memcmp(kv, g_kv0, sizeof kv)) ||
           (mouse != g_kmouse0 && fmouse != g_kmouse0) || (inv != g_kinv0 && finv != g_kinv0) ||
           (sens != g_ksens0 && fsens != g_ksens0);
}

int ksave()
{
    int mouse = SendMessageW(g_kmouse, BM_GETCHECK, 0, 0) == BST_CHECKED;
    int inv = SendMessageW(g_kinv, BM_GETCHECK, 0, 0) == BST_CHECKED;
    int sens = (int)SendMessageW(g_ksens, TBM_GETPOS, 0, 0);
    ini_doc d;
    ini_load(&d, g_ini[1]);
    int unread = d.keep;
    // Compared with what the window never showed (the defaults of an unread opening, or the file
    // before another launcher's save), a change would be written over values nobody saw: the
    // file is shown first, and nothing is written.
    if (!unread && (g_kunread || kmoved(&d, mouse, inv, sens))) {
        int changed = !g_kunread;
        ini_free(&d);
        kload(0);
        if (!g_kunread)
            reread_note(g_knote, L"controllers.ini", changed);
        return 0;
    }
    int n = 0;
    char v[64];
    for (int r = 0; r < 24; r++)
        if (g_kv[r][0] != g_kv0[r][0] || g_kv[r][1] != g_kv0[r][1]) {
            kvalue(g_kv[r], v);
            ini_set(&d, "keyboard", k_krow[r].key, 1, v);
            n++;
        }
    if (mouse != g_kmouse0) {
        ini_set(&d, "keyboard", "mouse_camera", 1, mouse ? "on" : "off");
        n++;
    }
    if (inv != g_kinv0) {
        ini_set(&d, "keyboard", "mouse_invert_y", 1, inv ? "on" : "off");
        n++;
    }
    if (sens != g_ksens0) {
        ksens_text(sens, v);
        ini_set(&d, "keyboard", "mouse_sensitivity", 1, v);
        n++;
    }
    int ok = n == 0 || ini_save(&d, g_ini[1]);
    ini_free(&d);
    if (!ok) {
        save_failed(g_kwin, g_ini[1], unread);
        return 0;
    }
    if (!g_proc) {
        wchar_t s[96];
        _snwprintf(s, 96, L"Teclado y rat\u00f3n: %d ajuste(s) guardados.", n);
        s[95] = 0;
        SetWindowTextW(g_status, s);
    }
    return 1;
}

static void kcommand(HWND w, int id)
{
    if (id >= 600 && id <= 647) {
        g_kcap = id - 600;
        kshow_all();
        SetWindowTextW(g_knote,
                       L"Pulsa una tecla o un bot\u00f3n del rat\u00f3n para esta casilla (Supr la borra).");
        return;
    }
    switch (id) {
    case 703:
        kload(1);
        SetWindowTextW(g_knote, L"Valores predeterminados restaurados: Guardar los conserva.");
        break;
    case 704:
        if (ksave())
            DestroyWindow(w);
        break;
    case 705:
    case IDCANCEL:
        DestroyWindow(w);
        break;
    }
}

static LRESULT kcolor(HDC dc, HWND ctl)
{
    SetTextColor(dc, ctl == g_ksensv ? col_accent : ctl == g_knote ? col_muted : col_text);
    SetBkColor(dc, col_panel);
    return (LRESULT)g_brpanel;
}

LRESULT CALLBACK kwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_CREATE:
        g_kwin = w;
        kcreate();
        kload(0);
        return 0;
    case WM_DESTROY:
        g_kwin = 0;
        g_kcap = -1;
        tool_closed();
        return 0;
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_ERASEBKGND:
        return tool_erase(w, (HDC)wp);
    case WM_COMMAND:
        kcommand(w, LOWORD(wp));
        return 0;
    case WM_HSCROLL:
        if ((HWND)lp == g_ksens)
            ksens_show();
        return 0;
    case WM_CTLCOLORSTATIC:
        return kcolor((HDC)wp, (HWND)lp);
    }
    return DefWindowProcW(w, m, wp, lp);
}
