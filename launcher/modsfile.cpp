// Switches file config\mods.ini and the mods profiles of config\perfiles.
#include "tarnwick.h"

#include <stdio.h>
#include <stdlib.h>

// A changed switch that config\mods.ini cannot hold stays changed, and its mod is named.
static int unsaved()
{
    wchar_t text[2048];
    if (!mods_unsaved_text(g_mi, g_mn, text, 2048))
        return 0;
    mods_status();
    MessageBoxW(g_mwin, text, TITLE_MSG, MB_OK | MB_ICONERROR);
    return 1;
}

int mods_save()
{
    int changed = 0;
    for (int i = 0; i < g_mn; i++)
        changed |= mods_changed(&g_mi[i]) && mods_writable(g_mi[i].key);
    if (!changed)
        return !unsaved();
    ini_doc d;
    // A file that exists but did not load keeps its keep flag, and ini_save refuses it: never
    // replaced by a new file that lacks its lines.
    if (!ini_load(&d, g_modsini) && !d.keep) {
        ini_free(&d);
        ini_init(&d);
        mods_head(&d);
    }
    g_munread = d.keep;
    mods_edit(&d, g_mi, g_mn);
    int ok = ini_save(&d, g_modsini);
    ini_free(&d);
    if (!ok) {
        mods_status();
        save_failed(g_mwin, g_modsini, g_munread);
        return 0;
    }
    for (int i = 0; i < g_mn; i++)
        if (mods_writable(g_mi[i].key))
            g_mi[i].built = g_mi[i].want;
    return !unsaved();
}

static void check_item(mod_entry *e)
{
    TVITEMW it = {};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = (HTREEITEM)e->item;
    it.state = INDEXTOSTATEIMAGEMASK(e->want ? 2 : 1);
    it.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageW(g_mtree, TVM_SETITEMW, 0, (LPARAM)&it);
}

// The whole profile file, NUL-terminated; null when it cannot be read.
static char *read_profile(const wchar_t *path, size_t *len)
{
    FILE *f = _wfopen(path, L"rb");
    if (!f)
        return 0;
    size_t cap = 4096, n = 0;
    char *text = (char *)malloc(cap);
    for (size_t got = 1; text && got;) {
        if (cap - n < 1024) {
            char *more = (char *)realloc(text, cap * 2);
            if (!more) {
                free(text);
                text = 0;
                break;
            }
            text = more;
            cap *= 2;
        }
        got = fread(text + n, 1, cap - n - 1, f);
        n += got;
    }
    fclose(f);
    if (text)
        text[n] = 0;
    *len = n;
    return text;
}

void mods_profile_apply()
{
    int sel = (int)SendMessageW(g_mprof, CB_GETCURSEL, 0, 0);
    if (sel < 0 || g_mproc)
        return;
    wchar_t name[MAX_PATH] = L"", path[520];
    if (SendMessageW(g_mprof, CB_GETLBTEXTLEN, sel, 0) < MAX_PATH)
        SendMessageW(g_mprof, CB_GETLBTEXT, sel, (LPARAM)name);
    size_t len = 0;
    int formed = fit(path, 520, L"%ls%lsconfig\\perfiles\\%ls.ini", g_root, dir_sep(g_root), name);
    char *text = formed ? read_profile(path, &len) : 0;
    if (!text) {
        MessageBoxW(g_mwin, L"No se pudo leer el perfil.", TITLE_MSG, MB_ICONERROR | MB_OK);
        return;
    }
    int missing = 0;
    int adjusted = mods_profile(text, len, g_mi, g_mn, &missing, check_item);
    free(text);
    InvalidateRect(g_mtree, 0, TRUE);
    mods_status();
    int code = 0;
    for (int i = 0; i < g_mn; i++)
        code |= mods_code(&g_mi[i]);
    wchar_t status[400];
    mods_profile_text(name, adjusted, missing, code, status, 400);
    SetWindowTextW(g_mstatus, status);
}
