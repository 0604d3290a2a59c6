// What the mods window's tests share: a launcher session on a project, the window opened,
// entries found by key and switched as a click would switch them.
#pragma once

#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <string.h>

namespace mods_fixture {

struct session {
    HWND main = nullptr;
    explicit session(const fixture::project &p)
    {
        startup(p.root.c_str(), L"Tarnwick.exe");
        main = main_create(SW_SHOW);
        drv::pump_for(50, loop_msg);
    }
    ~session()
    {
        if (g_mproc) {
            TerminateJobObject(g_mjob, 1);
            drv::pump_until([] { return !g_mproc; }, 15000, loop_msg);
        }
        if (g_mwin)
            DestroyWindow(g_mwin);
        DestroyWindow(main);
        drv::pump_for(20, loop_msg);
    }
};

inline HWND open_mods()
{
    mods_window();
    drv::pump_for(100, loop_msg);
    return g_mwin;
}

inline int find(const char *key)
{
    for (int i = 0; i < g_mn; i++)
        if (!strcmp(g_mi[i].key, key))
            return i;
    return -1;
}

// Switches an entry in the tree as a click would, and lets the window re-read the boxes.
inline void flip(int i)
{
    TVITEMW it = {};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = (HTREEITEM)g_mi[i].item;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.state = INDEXTOSTATEIMAGEMASK(g_mi[i].want ? 1 : 2);
    SendMessageW(g_mtree, TVM_SETITEMW, 0, (LPARAM)&it);
    PostMessageW(g_mwin, WM_MODS_TOGGLED, 0, 0);
    drv::pump_for(30, loop_msg);
}

}  // namespace mods_fixture
