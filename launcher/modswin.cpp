// Mods window: the tree of mods with their switches, profiles, and the rebuild that applies them.
#include "tarnwick.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Runs the mods window: it builds its controls, lists the mods into the tree through mods_load,
// and keeps each entry's want flag in step with its check box. Apply relists, saves the switches
// and, when a change needs code, starts setup.py. While the rebuild runs, g_mproc is set, and
// output arrives as WM_BUILD_LINE and the end as WM_BUILD_DONE, which relists. Closing during a
// rebuild kills it, and on_done then destroys the window.
HWND g_mtree, g_mprof, g_mnote, g_mlog, g_mstatus, g_mapply;
// g_mproc is non-zero only while a rebuild runs; toggling, reloading, applying, profile loading
// and the status text all check it.
HANDLE g_mproc, g_mjob;
int g_munread;
// Stays -1 until an output line names a step through mods_step; each Apply resets it.
static int g_mstep = -1;
// The tick count when the rebuild started; unsigned subtraction from GetTickCount keeps the
// elapsed time right across a wrap.
static DWORD g_mt0;
// Set when the user stops a rebuild by closing, so on_done destroys the window instead of
// relisting; on_destroy clears it.
static int g_mclosing;

enum {
    id_tree = 800,
    id_note = 801,
    id_log = 802,
    id_folder = 803,
    id_reload = 804,
    id_apply = 805,
    id_close = 806,
    id_status = 807,
    id_prof = 808,
    id_load = 809,
    timer_rebuild = 2,
};

static const wchar_t k_intro[] =
    L"Los mods de la carpeta de mods, activados y desactivados como en un emulador. Los parches de c\u00f3digo "
    L"(.pchtxt, .ips) se compilan dentro del juego: un cambio en ellos se aplica tras Aplicar, cerca de un minuto, "
    L"con el juego cerrado. Los archivos RomFS (texturas, modelos, sonidos) se leen al arrancar el juego.";

// Looked up by id both when a button is made and when the window is destroyed; Cerrar has no entry
// and so gets no tip.
static const struct {
    int id;
    const wchar_t *tip;
} k_tips[] = {
    {id_load, L"Marca los mods del perfil elegido (config\\perfiles). \u00abJuego original\u00bb los desactiva todos. "
              L"Despu\u00e9s pulsa Aplicar."},
    {id_folder, L"Abre mods\\ (se crea si falta): pon all\u00ed archivos .pchtxt / .ips o la carpeta de un mod de "
                L"emulador."},
    {id_reload, L"Vuelve a leer la carpeta de mods (los interruptores que cambiaste y no aplicaste se conservan)."},
    {id_apply, L"Guarda los interruptores en config\\mods.ini y ejecuta scripts\\setup.py: el paso de mods parchea "
               L"main.elf y despu\u00e9s solo se traduce y compila de nuevo lo que cambi\u00f3, y se enlaza el juego "
               L"(cerca de un minuto)."},
};

// Parents every control to g_mwin, so on_create must set that first; a failed creation returns 0
// and is not themed.
HWND mmk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id)
{
    HWND c = mk_child(g_mwin, cls, text, style, x, y, cx, cy, id);
    if (!c)
        return 0;
    if (!wcscmp(cls, L"BUTTON") || !wcscmp(cls, WC_TREEVIEWW))
        theme_dark(c, L"DarkMode_Explorer");
    else if (!wcscmp(cls, L"COMBOBOX"))
        theme_dark(c, L"DarkMode_CFD");
    return c;
}

// Registers the tool on g_main by the button's handle (TTF_IDISHWND); the text points at the
// static strings of k_tips.
static void tip(HWND button, int id)
{
    for (const auto &t : k_tips)
        if (t.id == id) {
            TOOLINFOW ti = {};
            ti.cbSize = sizeof ti;
            ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            ti.hwnd = g_main;
            ti.uId = (UINT_PTR)button;
            ti.lpszText = (wchar_t *)t.tip;
            SendMessageW(g_tip, TTM_ADDTOOLW, 0, (LPARAM)&ti);
        }
}

static HWND button(const wchar_t *text, int x, int y, int cx, int cy, int id)
{
    HWND b = mmk(L"BUTTON", text, WS_TABSTOP, x, y, cx, cy, id);
    tip(b, id);
    return b;
}

// Each found name loses everything from its last dot, so "base.ini" shows as "base", and
// mods_profile_apply adds ".ini" back. With no match the box stays empty, CB_GETCURSEL gives -1,
// and applying a profile does nothing.
static void fill_profiles()
{
    wchar_t pat[MAX_PATH];
    SendMessageW(g_mprof, CB_RESETCONTENT, 0, 0);
    if (!below_root(pat, rp_profiles))
        return;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pat, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        wchar_t *dot = wcsrchr(fd.cFileName, L'.');
        if (dot)
            *dot = 0;
        SendMessageW(g_mprof, CB_ADDSTRING, 0, (LPARAM)fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    SendMessageW(g_mprof, CB_SETCURSEL, 0, 0);
}

// Profiles are filled before mods_load, and every control exists before it, because loading writes
// the note and status and enables Apply.
static void on_create(HWND w)
{
    g_mwin = w;
    mmk(L"STATIC", k_intro, 0, 20, 14, 720, 54, -1);
    g_mtree = mmk(WC_TREEVIEWW, L"",
                  WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 20,
                  74, 720, 232, id_tree);
    // check boxes set after creation, so the tree makes its state images itself
    SetWindowLongPtrW(g_mtree, GWL_STYLE, GetWindowLongPtrW(g_mtree, GWL_STYLE) | TVS_CHECKBOXES);
    SendMessageW(g_mtree, TVM_SETBKCOLOR, 0, (LPARAM)col_field);
    SendMessageW(g_mtree, TVM_SETTEXTCOLOR, 0, (LPARAM)col_text);
    SendMessageW(g_mtree, TVM_SETLINECOLOR, 0, (LPARAM)col_border);
    mmk(L"STATIC", L"Perfil:", 0, 20, 318, 56, 24, -1);
    g_mprof = mmk(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 78, 314, 300, 200, id_prof);
    button(L"Cargar perfil", 386, 312, 120, 30, id_load);
    fill_profiles();
    g_mnote = mmk(L"STATIC", L"", 0, 20, 350, 720, 84, id_note);
    SendMessageW(g_mnote, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
    g_mlog = mmk(L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_BORDER, 20, 440, 720,
                 112, id_log);
    SendMessageW(g_mlog, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
    // A limit of 0 gives the edit its largest size, so a long build log is not stopped at the
    // default limit.
    SendMessageW(g_mlog, EM_SETLIMITTEXT, 0, 0);
    theme_dark(g_mlog, L"DarkMode_Explorer");
    g_mstatus = mmk(L"STATIC", L"", 0, 20, 566, 300, 40, id_status);
    button(L"Carpeta mods", 330, 566, 100, 34, id_folder);
    button(L"Actualizar", 438, 566, 84, 34, id_reload);
    g_mapply = button(L"Aplicar", 530, 566, 120, 34, id_apply);
    mmk(L"BUTTON", L"Cerrar", WS_TABSTOP, 658, 566, 82, 34, id_close);
    mods_load();
}

// The item's lParam is trusted only if it indexes g_mi and that entry still owns the handle; a
// selection left from a freed list gives a null entry and the general note.
void mods_note()
{
    HTREEITEM sel = (HTREEITEM)SendMessageW(g_mtree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    const mod_entry *e = 0;
    if (sel) {
        TVITEMW it = {};
        it.mask = TVIF_PARAM | TVIF_HANDLE;
        it.hItem = sel;
        if (SendMessageW(g_mtree, TVM_GETITEMW, 0, (LPARAM)&it) && it.lParam >= 0 && it.lParam < g_mn &&
            g_mi[it.lParam].item == (void *)sel)
            e = &g_mi[it.lParam];
    }
    wchar_t text[1400];
    mods_note_text(g_mi, g_mn, e, g_merr, g_modsdir, text, 1400);
    SetWindowTextW(g_mnote, text);
}

// An unreadable config\mods.ini stays told: no switch can be saved until it can be read.
void mods_status()
{
    wchar_t text[400];
    if (g_munread && !g_mproc)
        unread_text(L"mods.ini", text, 400);
    else
        mods_status_text(g_mi, g_mn, g_mwant, g_mbuilt, g_mproc != 0, GetTickCount() - g_mt0, g_mstep,
                         g_python[0] != 0, text, 400);
    SetWindowTextW(g_mstatus, text);
    // Apply is usable only with no rebuild running and a Python found.
    EnableWindow(g_mapply, !g_mproc && g_python[0]);
}

// Relisting first means a list that failed or whose entries moved is saved nowhere. If no entry
// needs code and the wanted build equals the built one, it only saves and relists. Otherwise
// run_check turns it away while another launcher builds or the game runs, and start_setup claims
// the project again for the whole run.
void mods_apply()
{
    if (g_mproc || !mods_relist())
        return;
    int code = 0;
    for (int i = 0; i < g_mn; i++)
        code |= mods_code(&g_mi[i]);
    if (!code && !strcmp(g_mwant, g_mbuilt)) {
        if (!mods_save())
            return;
        mods_load();
        SetWindowTextW(g_mstatus, L"Guardado. Los mods RomFS no necesitan recompilar: el juego los lee la pr\u00f3xima "
                                  L"vez que arranque.");
        return;
    }
    if (!run_check(g_mwin, rk_build))
        return;
    if (!mods_save() || !start_setup(L"", g_mwin, &g_mproc, &g_mjob))
        return;
    SetWindowTextW(g_mlog, L"");
    g_mstep = -1;
    g_mt0 = GetTickCount();
    EnableWindow(g_mtree, FALSE);
    // Refreshes the status every 500 ms for the elapsed time; on_done kills it.
    SetTimer(g_mwin, timer_rebuild, 500, 0);
    mods_status();
}

// Reads every item's state image, where index 2 is the checked box. It is ignored while loading,
// when insertions raise notifications, and while a rebuild runs.
static void on_toggled()
{
    if (g_mloading || g_mproc)
        return;
    for (int i = 0; i < g_mn; i++) {
        TVITEMW it = {};
        it.mask = TVIF_STATE | TVIF_HANDLE;
        it.hItem = (HTREEITEM)g_mi[i].item;
        it.stateMask = TVIS_STATEIMAGEMASK;
        SendMessageW(g_mtree, TVM_GETITEMW, 0, (LPARAM)&it);
        g_mi[i].want = (it.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    }
    InvalidateRect(g_mtree, 0, TRUE);
    mods_status();
}

// Grey under a switched-off entry or parent, red when unusable; the selection keeps its own colours.
static LRESULT tree_draw(NMTVCUSTOMDRAW *cd)
{
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
        return 0;
    LPARAM i = cd->nmcd.lItemlParam;
    if (i < 0 || i >= g_mn || (cd->nmcd.uItemState & CDIS_SELECTED))
        return CDRF_NEWFONT;
    int off = 0;
    for (int j = (int)i; j >= 0 && !off; j = g_mi[j].parent)
        off = !g_mi[j].want;
    cd->clrText = off ? col_grey : g_mi[i].warn[0] ? col_red : col_text;
    cd->clrTextBk = col_field;
    return CDRF_NEWFONT;
}

// Clicks and Space are posted rather than handled here, so on_toggled reads the check box after
// the tree has flipped it.
static LRESULT tree_notify(NMHDR *h)
{
    switch (h->code) {
    case NM_CLICK:
        PostMessageW(g_mwin, WM_MODS_TOGGLED, 0, 0);
        return 0;
    case TVN_KEYDOWN:
        if (((NMTVKEYDOWN *)h)->wVKey == VK_SPACE)
            PostMessageW(g_mwin, WM_MODS_TOGGLED, 0, 0);
        return 0;
    case TVN_SELCHANGEDW:
        mods_note();
        return 0;
    case NM_CUSTOMDRAW:
        return tree_draw((NMTVCUSTOMDRAW *)h);
    }
    return 0;
}

// The line is owned here and freed after log_append and mods_step have read it.
static void on_line(wchar_t *line)
{
    log_append(g_mlog, line);
    int step = mods_step(line);
    if (step >= 0) {
        g_mstep = step;
        mods_status();
    }
    free(line);
}

// The handles are cleared before the closing check, so the destroyed window leaves no g_mproc
// behind. The time is taken before mods_load, so the elapsed time does not count the relisting.
static void on_done(DWORD code)
{
    CloseHandle(g_mproc);
    g_mproc = 0;
    if (g_mjob) {
        CloseHandle(g_mjob);
        g_mjob = 0;
    }
    KillTimer(g_mwin, timer_rebuild);
    EnableWindow(g_mtree, TRUE);
    if (g_mclosing) {
        DestroyWindow(g_mwin);
        return;
    }
    DWORD now = GetTickCount();
    mods_load();
    wchar_t text[400];
    mods_done_text(code, now - g_mt0, text, 400);
    SetWindowTextW(g_mstatus, text);
}

static void open_folder()
{
    // Fails without harm when the folder already exists.
    CreateDirectoryW(g_modsdir, 0);
    ShellExecuteW(g_mwin, L"open", g_modsdir, 0, 0, SW_SHOWNORMAL);
}

static void on_command(int id)
{
    switch (id) {
    case id_folder:
        open_folder();
        break;
    case id_reload:
        if (!g_mproc)
            mods_load();
        break;
    case id_apply:
        mods_apply();
        break;
    case id_close:
    // Esc comes as IDCANCEL and closes like the button.
    case IDCANCEL:
        SendMessageW(g_mwin, WM_CLOSE, 0, 0);
        break;
    case id_load:
        mods_profile_apply();
        break;
    }
}

// After the job or process is killed it returns without destroying; the WM_BUILD_DONE that follows
// does that. For changed switches, Yes relists and saves and stays open if either fails, No
// discards them, and Cancel keeps the window.
static void on_close()
{
    if (g_mproc) {
        int a = MessageBoxW(g_mwin,
                            L"\u00bfDetener la recompilaci\u00f3n? Pulsa Aplicar m\u00e1s tarde: el juego debe "
                            L"recompilarse antes de jugar.",
                            TITLE_ASK, MB_ICONQUESTION | MB_YESNO);
        if (a != IDYES)
            return;
        // the rebuild may have ended while the question was open: then close as usual
        if (!g_mproc) {
            on_close();
            return;
        }
        g_mclosing = 1;
        if (g_mjob)
            TerminateJobObject(g_mjob, 1);
        else
            TerminateProcess(g_mproc, 1);
        return;
    }
    int changed = 0;
    for (int i = 0; i < g_mn; i++)
        changed |= mods_changed(&g_mi[i]);
    if (changed) {
        int a = MessageBoxW(g_mwin, L"\u00bfGuardar los interruptores cambiados (sin recompilar)?", TITLE_ASK,
                            MB_ICONQUESTION | MB_YESNOCANCEL);
        if (a == IDCANCEL || (a == IDYES && (!mods_relist() || !mods_save())))
            return;
    }
    DestroyWindow(g_mwin);
}

// The tips go with the buttons, so the shared tooltip keeps no tools of dead windows.
static void untip(HWND w)
{
    for (const auto &t : k_tips) {
        TOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        ti.hwnd = g_main;
        ti.uId = (UINT_PTR)GetDlgItem(w, t.id);
        SendMessageW(g_tip, TTM_DELTOOLW, 0, (LPARAM)&ti);
    }
}

// Frees the list and clears the count, so a later mods window starts from nothing.
static void on_destroy(HWND w)
{
    g_mwin = 0;
    untip(w);
    free(g_mi);
    g_mi = 0;
    g_mn = 0;
    g_mclosing = 0;
    tool_closed();
}

// Edits, list boxes and the read-only log use the field colours; other statics use the panel, with
// the note and status muted.
static LRESULT on_color(HDC dc, HWND ctl, UINT m)
{
    if (m != WM_CTLCOLORSTATIC || ctl == g_mlog) {
        SetTextColor(dc, col_text);
        SetBkColor(dc, col_field);
        return (LRESULT)g_brfield;
    }
    SetTextColor(dc, ctl == g_mnote || ctl == g_mstatus ? col_muted : col_text);
    SetBkColor(dc, col_panel);
    return (LRESULT)g_brpanel;
}

LRESULT CALLBACK mwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_CREATE:
        on_create(w);
        return 0;
    case WM_NOTIFY:
        // Notifications from other controls go to DefWindowProcW.
        if (((NMHDR *)lp)->hwndFrom != g_mtree)
            break;
        return tree_notify((NMHDR *)lp);
    case WM_MODS_TOGGLED:
        on_toggled();
        return 0;
    case WM_COMMAND:
        on_command(LOWORD(wp));
        return 0;
    case WM_BUILD_LINE:
        on_line((wchar_t *)lp);
        return 0;
    case WM_BUILD_DONE:
        on_done((DWORD)wp);
        return 0;
    case WM_TIMER:
        // A tick already queued when on_done killed the timer finds g_mproc clear and is dropped.
        if (wp == timer_rebuild && g_mproc)
            mods_status();
        return 0;
    case WM_CLOSE:
        on_close();
        return 0;
    case WM_DESTROY:
        on_destroy(w);
        return 0;
    case WM_ERASEBKGND:
        return tool_erase(w, (HDC)wp);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        return on_color((HDC)wp, (HWND)lp, m);
    }
    return DefWindowProcW(w, m, wp, lp);
}
