// HDR window: the four hdr keys of graphics.ini and the HDR line of the game's last start.
#include "tarnwick.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

// Handles of the controls that hsave, hexp_show and hcolor read back or compare against.
static HWND g_hmode, g_hwhite, g_hpeak, g_hexp, g_hexpv, g_hnote, g_hreal;
static int g_hunread;  // the values shown are the defaults: the file could not be read
static int g_hv0[4];   // mode, white, peak, expansion as the last load read them: what "Guardar" compares with

static const wchar_t k_hnote[] =
    L"El HDR solo se activa si Windows tiene HDR activo en el monitor del juego. Es la imagen SDR del juego "
    L"convertida correctamente; la expansi\u00f3n es opcional y 0 % la deja fiel al original. Los cambios valen "
    L"al reiniciar el juego.";
// Listed in combo order, so a selected index is the mode number: hdr_mode's result selects it, and
// hsave writes k_hmode of it.
static const wchar_t *const k_hmodetext[4] = {L"HDR desactivado", L"HDR autom\u00e1tico", L"HDR10", L"scRGB"};

// The new control's parent is g_hwin, so hwndproc must set g_hwin before hcreate runs; STATIC
// controls get no theme.
HWND hmk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id)
{
    HWND c = mk_child(g_hwin, cls, text, style, x, y, cx, cy, id);
    if (!c)
        return 0;
    if (!wcscmp(cls, L"BUTTON") || !wcscmp(cls, L"msctls_trackbar32"))
        theme_dark(c, L"DarkMode_Explorer");
    else if (!wcscmp(cls, L"COMBOBOX") || !wcscmp(cls, L"EDIT"))
        theme_dark(c, L"DarkMode_CFD");
    return c;
}

static void hcreate()
{
    // ES_NUMBER lets only digits be typed, yet hsave still passes the numbers through hdr_check
    // before writing.
    const DWORD field = WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_CENTER;
    hmk(L"STATIC", L"HDR Y COLOR AVANZADO", 0, 20, 14, 560, 20, -1);
    hmk(L"STATIC", L"Modo", 0, 20, 52, 170, 20, -1);
    g_hmode = hmk(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 200, 48, 250, 200, 751);
    hmk(L"STATIC", L"Blanco SDR (nits)", 0, 20, 90, 170, 20, -1);
    g_hwhite = hmk(L"EDIT", L"", field, 200, 86, 70, 23, 752);
    hmk(L"STATIC", L"0 = el de Windows (80 a 500)", 0, 280, 90, 300, 20, -1);
    hmk(L"STATIC", L"Pico de luminancia (nits)", 0, 20, 124, 170, 20, -1);
    g_hpeak = hmk(L"EDIT", L"", field, 200, 120, 70, 23, 753);
    hmk(L"STATIC", L"0 = el del monitor (400 a 10000)", 0, 280, 124, 300, 20, -1);
    hmk(L"STATIC", L"Expansi\u00f3n de altas luces", 0, 20, 158, 170, 20, -1);
    g_hexp = hmk(L"msctls_trackbar32", L"", WS_TABSTOP | TBS_AUTOTICKS, 196, 154, 290, 26, 754);
    g_hexpv = hmk(L"STATIC", L"", 0, 494, 158, 70, 20, 755);
    g_hnote = hmk(L"STATIC", k_hnote, 0, 20, 198, 560, 64, 759);
    g_hreal = hmk(L"STATIC", L"", 0, 20, 268, 560, 36, 760);
    hmk(L"BUTTON", L"Restaurar valores", BS_PUSHBUTTON | WS_TABSTOP, 20, 314, 150, 34, 756);
    hmk(L"BUTTON", L"Guardar", BS_PUSHBUTTON | WS_TABSTOP, 380, 314, 100, 34, 757);
    hmk(L"BUTTON", L"Cancelar", BS_PUSHBUTTON | WS_TABSTOP, 490, 314, 90, 34, 758);

    for (const wchar_t *t : k_hmodetext)
        SendMessageW(g_hmode, CB_ADDSTRING, 0, (LPARAM)t);
    // 0 to 100 percent, with a tick every 10, which gives 11 ticks.
    SendMessageW(g_hexp, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageW(g_hexp, TBM_SETTICFREQ, 10, 0);
    SendMessageW(g_hnote, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
    SendMessageW(g_hreal, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
}

static void hexp_show()
{
    wchar_t t[16];
    _snwprintf(t, 16, L"%d %%", (int)SendMessageW(g_hexp, TBM_GETPOS, 0, 0));
    // _snwprintf leaves no terminator when it truncates, hence the forced one.
    t[15] = 0;
    SetWindowTextW(g_hexpv, t);
}

void hdr_set_values(int mode, int white, int peak, int expand)
{
    wchar_t t[16];
    // An index outside 0 to 3 clears the selection; hsave then reads CB_ERR and falls back to mode
    // 0.
    SendMessageW(g_hmode, CB_SETCURSEL, mode, 0);
    _snwprintf(t, 16, L"%d", white);
    t[15] = 0;
    SetWindowTextW(g_hwhite, t);
    _snwprintf(t, 16, L"%d", peak);
    t[15] = 0;
    SetWindowTextW(g_hpeak, t);
    SendMessageW(g_hexp, TBM_SETPOS, TRUE, expand);
    // TBM_SETPOS sends no WM_HSCROLL, so the value label is refreshed here.
    hexp_show();
}

static void hunread()
{
    wchar_t note[128];
    unread_text(L"graphics.ini", note, 128);
    SetWindowTextW(g_hnote, note);
}

// Mode, white, peak and expansion of a loaded file as the window shows them: values as stored,
// only the expansion fitted to its trackbar.
static void hread(const ini_doc *d, int v[4])
{
    char t[64];
    // A missing key reads as 0, the same as the defaults "Restaurar valores" shows.
    v[0] = ini_get(d, 0, "hdr", 0, t, sizeof t) ? hdr_mode(t) : 0;
    v[1] = ini_get(d, 0, "hdr_sdr_white", 0, t, sizeof t) ? hdr_num(t) : 0;
    v[2] = ini_get(d, 0, "hdr_peak", 0, t, sizeof t) ? hdr_num(t) : 0;
    v[3] = ini_get(d, 0, "hdr_expand", 0, t, sizeof t) ? hdr_expand(t) : 0;
}

static void hload()
{
    ini_doc d;
    // d.keep is set when the file exists but could not be opened, read or parsed; in that case d
    // holds an empty document, so the defaults are shown.
    ini_load(&d, g_ini[0]);
    g_hunread = d.keep;
    hread(&d, g_hv0);
    ini_free(&d);
    // The values are shown even when the file is unread, and the note then says why they are
    // defaults.
    hdr_set_values(g_hv0[0], g_hv0[1], g_hv0[2], g_hv0[3]);
    if (g_hunread)
        hunread();
}

static void hreal_show()
{
    wchar_t path[MAX_PATH];
    char line[600];
    // When below_root fails, f stays null and hdr_last is never called.
    FILE *f = below_root(path, rp_stdout) ? _wfopen(path, L"rb") : 0;
    int found = f && hdr_last(f, line);
    if (f)
        fclose(f);
    wchar_t t[700];
    if (found) {
        wchar_t u[600];
        // A conversion failure, such as a line too long for u, shows an empty value rather than
        // garbage.
        if (!MultiByteToWideChar(CP_UTF8, 0, line, -1, u, 600))
            u[0] = 0;
        _snwprintf(t, 700, L"\u00daltimo arranque: %ls", u);
        t[699] = 0;
    } else {
        wcscpy(t, L"\u00daltimo arranque: sin registro de HDR (SDR, o el juego a\u00fan no se ha ejecutado desde el "
                  L"launcher).");
    }
    SetWindowTextW(g_hreal, t);
}

static void hsave(HWND w)
{
    // CB_ERR (-1) when nothing is selected.
    int mode = (int)SendMessageW(g_hmode, CB_GETCURSEL, 0, 0);
    if (mode < 0 || mode > 3)
        mode = 0;
    int white = edit_int(g_hwhite), peak = edit_int(g_hpeak);
    int expand = (int)SendMessageW(g_hexp, TBM_GETPOS, 0, 0);
    // Invalid numbers are reported before the file is even loaded, so nothing is written; any
    // result other than 1 or 2 passes.
    switch (hdr_check(white, peak)) {
    case 1:
        SetWindowTextW(g_hnote, L"El blanco SDR debe ser 0 (el de Windows) o estar entre 80 y 500 nits.");
        return;
    case 2:
        SetWindowTextW(g_hnote, L"El pico debe ser 0 (el del monitor) o estar entre 400 y 10000 nits.");
        return;
    }
    ini_doc d;
    ini_load(&d, g_ini[0]);
    int unread = d.keep, now[4];
    hread(&d, now);
    // All four keys are written: over values the window never showed (the defaults of an unread
    // opening, or another launcher's save since the load) they would replace values nobody saw.
    // The file is shown first, and what the user saves after that is theirs.
    if (!unread && (g_hunread || memcmp(now, g_hv0, sizeof now))) {
        // With an unread last load, reaching this point means the file can now be read; otherwise
        // another writer changed it since the load.
        int changed = !g_hunread;
        ini_free(&d);
        // hload refreshes g_hv0 as well, so pressing Guardar again writes over the values now
        // shown.
        hload();
        // When the file turns out unreadable again, hload has already put the unread note in
        // place.
        if (!g_hunread)
            reread_note(g_hnote, L"graphics.ini", changed);
        return;
    }
    char v[16];
    // When the file is unreadable now, d.keep makes ini_save return 0 without writing, and the
    // unread note is shown below.
    ini_set(&d, 0, "hdr", 0, k_hmode[mode]);
    snprintf(v, sizeof v, "%d", white);
    ini_set(&d, 0, "hdr_sdr_white", 0, v);
    snprintf(v, sizeof v, "%d", peak);
    ini_set(&d, 0, "hdr_peak", 0, v);
    snprintf(v, sizeof v, "%d", expand);
    ini_set(&d, 0, "hdr_expand", 0, v);
    int ok = ini_save(&d, g_ini[0]);
    ini_free(&d);
    if (ok)
        DestroyWindow(w);
    else if (unread)
        hunread();
    else
        SetWindowTextW(g_hnote, L"No se pudo escribir graphics.ini.");
}

static void hcommand(HWND w, int id)
{
    switch (id) {
    case 756:
        // Only the controls change; g_hv0 and the file stay as loaded until Guardar.
        hdr_set_values(0, 0, 0, 0);
        SetWindowTextW(g_hnote, L"Valores predeterminados restaurados (HDR desactivado): Guardar los conserva.");
        break;
    case 757:
        hsave(w);
        break;
    case 758:
    case IDCANCEL:
        DestroyWindow(w);
        break;
    }
}

static LRESULT hcolor(HDC dc, HWND ctl)
{
    // The expansion value is drawn in the accent colour, the note and last-start lines are muted,
    // and every other label uses the normal text colour.
    SetTextColor(dc, ctl == g_hexpv ? col_accent : ctl == g_hnote || ctl == g_hreal ? col_muted : col_text);
    SetBkColor(dc, col_panel);
    return (LRESULT)g_brpanel;
}

LRESULT CALLBACK hwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_CREATE:
        g_hwin = w;
        hcreate();
        // hload needs the controls hcreate made; hreal_show reads the game's last output,
        // independent of graphics.ini.
        hload();
        hreal_show();
        return 0;
    case WM_DESTROY:
        g_hwin = 0;
        tool_closed();
        return 0;
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_ERASEBKGND:
        return tool_erase(w, (HDC)wp);
    case WM_COMMAND:
        hcommand(w, LOWORD(wp));
        return 0;
    case WM_HSCROLL:
        // Only the expansion trackbar sends this, and lp is its handle.
        if ((HWND)lp == g_hexp)
            hexp_show();
        return 0;
    case WM_CTLCOLORSTATIC:
        return hcolor((HDC)wp, (HWND)lp);
    }
    return DefWindowProcW(w, m, wp, lp);
}
