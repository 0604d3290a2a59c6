// Mod list: the mods tool's tree read into g_mi and shown in the mods window's tree.
#include "tarnwick.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

mod_entry *g_mi;
int g_mn;
unsigned char g_mloading;
char g_mwant[80] = "none";
char g_mbuilt[80] = "none";
wchar_t g_merr[600];

static char g_state[65536];  // the text of setup_state.json while it is searched

void read_built()
{
    if (state_read(g_state, sizeof g_state))
        mods_built_value(g_state, g_mbuilt);
}

static void insert_item(int i)
{
    mod_entry &e = g_mi[i];
    wchar_t text[400];
    mods_item_text(&e, text, 400);
    TVINSERTSTRUCTW ins = {};
    ins.hParent = e.parent < 0 ? TVI_ROOT : (HTREEITEM)g_mi[e.parent].item;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    ins.item.pszText = text;
    ins.item.state = INDEXTOSTATEIMAGEMASK(e.want ? 2 : 1) | TVIS_EXPANDED;
    ins.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_EXPANDED;
    ins.item.lParam = i;
    e.item = (void *)SendMessageW(g_mtree, TVM_INSERTITEMW, 0, (LPARAM)&ins);
}

// The mods tool's tree records, or 0 when it did not list or there is no Python to run it.
static char *tool_records()
{
    if (!g_python[0])
        return 0;
    wchar_t target[MAX_PATH], cmd[1040];
    int has_target = below_root(target, rp_target) &&
                     GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES;
    // A command too long for its buffer is never run: that counts as the tool failing.
    int fits = mods_cmdline(cmd, 1040, g_python, g_root, g_modsdir, has_target, g_modsini);
    return fits ? run_capture(cmd) : 0;
}

// the tree command failed: the note says it, and a save refused for it says it in the status
#define TOOL_FAILED L"scripts\\pchtxt.py tree fall\u00f3: ejec\u00fatalo en una consola para ver por qu\u00e9."

// Reads the tool's records into the list and the tree; the previous list lends its unsaved
// switches. A null out (the tool did not list) leaves the list empty and says why.
static void fill(char *out, const mod_entry *prev, int prevn)
{
    if (!out) {
        wcscpy(g_merr, TOOL_FAILED);
        return;
    }
    mods_reader r;
    mods_read_init(&r, prev, prevn, g_mwant, g_merr);
    mods_read_text(&r, out);
    mods_read_end(&r);
    free(out);
    g_mi = r.mi;
    g_mn = r.mn;
    for (int i = 0; i < g_mn; i++)
        insert_item(i);
}

// Lists from out, the tool's records (0 when it did not list).
static int load(char *out)
{
    mod_entry *prev = g_mi;
    int prevn = g_mn;
    g_mi = 0;
    g_mn = 0;
    g_merr[0] = 0;
    strcpy(g_mwant, "none");
    strcpy(g_mbuilt, "none");
    g_munread = ini_unreadable(g_modsini);
    read_built();
    g_mloading = 1;
    // A tree that may redraw lays itself out again after every insertion and expansion: with
    // thousands of entries that takes the better part of a minute.
    SendMessageW(g_mtree, WM_SETREDRAW, FALSE, 0);
    SendMessageW(g_mtree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    int listed = out != 0;
    if (g_python[0])
        fill(out, prev, prevn);
    int moved = listed && mods_moved(prev, prevn, g_mi, g_mn);
    free(prev);
    for (int i = 0; i < g_mn; i++)
        if (g_mi[i].parent >= 0)
            SendMessageW(g_mtree, TVM_EXPAND, TVE_EXPAND, (LPARAM)g_mi[g_mi[i].parent].item);
    g_mloading = 0;
    SendMessageW(g_mtree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(g_mtree, 0, TRUE);
    mods_note();
    mods_status();
    return !listed ? -1 : !moved;
}

int mods_load()
{
    return load(tool_records());
}

int mods_relist()
{
    // A list that fails here would take the user's unsaved switches with it: they stay, shown as
    // they were, and nothing is saved.
    char *out = tool_records();
    if (!out) {
        SetWindowTextW(g_mstatus, TOOL_FAILED L" No se ha guardado nada.");
        return 0;
    }
    int unread = g_munread, r = load(out);
    if (!r)
        reread_note(g_mstatus, L"mods.ini", !unread || g_munread);
    return r > 0;
}
