// What the tool window tests share: a launcher started on a fresh project root, and a
// record of which of this thread's windows were activated (other test programs on the same
// display may take the foreground at any moment, but not this thread's activations).
#pragma once

#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tools_test {

inline std::vector<HWND> &activations()
{
    static std::vector<HWND> list;
    return list;
}

inline LRESULT CALLBACK activation_hook(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT *c = (const CWPSTRUCT *)lp;
    if (code == HC_ACTION && c->message == WM_ACTIVATE && LOWORD(c->wParam) != WA_INACTIVE)
        activations().push_back(c->hwnd);
    return CallNextHookEx(0, code, wp, lp);
}

// Forgets the activations so far.
inline void watch()
{
    static HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, activation_hook, 0, GetCurrentThreadId());
    (void)hook;
    activations().clear();
}

inline bool was_activated(HWND w)
{
    for (HWND a : activations())
        if (a == w)
            return true;
    return false;
}

// After a tool window ends: the main window is enabled and was made the active window.
inline bool back_to_main()
{
    return drv::pump_until([] { return IsWindowEnabled(g_main) && was_activated(g_main); }, 3000, loop_msg);
}

// Tool windows of this process with the class given.
inline int windows_of(const wchar_t *cls)
{
    int n = 0;
    for (HWND w = FindWindowExW(0, 0, cls, 0); w; w = FindWindowExW(0, w, cls, 0)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        n += pid == GetCurrentProcessId();
    }
    return n;
}

// The launcher on a new project root, its main window shown; dpi 0 keeps the system's.
class session {
public:
    void start(int dpi, bool game)
    {
        if (dpi) {
            wchar_t v[8];
            _snwprintf(v, 8, L"%d", dpi);
            SetEnvironmentVariableW(L"TARNWICK_LAUNCHER_DPI", v);
        } else {
            SetEnvironmentVariableW(L"TARNWICK_LAUNCHER_DPI", 0);
        }
        proj.reset(new fixture::project);
        if (game)
            proj->install_game();
        ASSERT_TRUE(startup(proj->root.c_str(), L"Tarnwick.exe"));
        ASSERT_TRUE(main_create(SW_SHOW));
        drv::pump_for(100, loop_msg);
        watch();
    }
    void stop()
    {
        for (HWND w : {g_kwin, g_hwin, g_mwin})
            if (w)
                DestroyWindow(w);
        if (g_main)
            DestroyWindow(g_main);
        drv::pump_for(50, loop_msg);
        proj.reset();
    }
    std::unique_ptr<fixture::project> proj;
};

// Tests of one tool window: each starts with the launcher on a built project.
class tool_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        launcher.start(0, true);
        proj = launcher.proj.get();
    }
    void TearDown() override { launcher.stop(); }

    session launcher;
    fixture::project *proj = nullptr;
};

}  // namespace tools_test
