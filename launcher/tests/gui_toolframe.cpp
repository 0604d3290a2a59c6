// The tool window frame at the system's DPI and at 120 DPI: sizes, centring, the single
// instance, the disabled main window and the way back to it after every way of closing.
#include "gui_toolframe.h"

// One row per tool window: how to open it, where its handle is kept, the class and title to check,
// the client sizes at 96 and 120 DPI, and its cancel button's id.
struct tool {
    const char *name;
    void (*open)();
    HWND *handle;
    const wchar_t *cls, *title;
    int cw, ch;      // client size at 96 DPI
    // The 96-DPI sizes times 1.25, for example 900 → 1125 and 620 → 775.
    int cw120, ch120;
    // Passed to GetDlgItem; 0 makes ToolClose skip the cancel way for that tool.
    int cancel;      // its "Cancelar" button, 0 when it has none
};

static const tool k_tools[] = {
    {"keys", keys_window, &g_kwin, L"TarnwickKeys", L"Teclado y rat\u00f3n", 900, 536, 1125, 670, 705},
    {"hdr", hdr_window, &g_hwin, L"TarnwickHdr", L"HDR y color avanzado", 600, 360, 750, 450, 758},
    {"mods", mods_window, &g_mwin, L"TarnwickMods", L"Mods", 760, 620, 950, 775, 0},
};

using namespace tools_test;

// One main window per test, made at the DPI of the parameter (0: the system's).
class ToolFrame : public ::testing::TestWithParam<int> {
protected:
    // A parameter of 0 keeps the system's DPI, and 120 forces it. False means no game is
    // installed.
    void SetUp() override { launcher.start(GetParam(), false); }
    void TearDown() override { launcher.stop(); }
    session launcher;
};

TEST_P(ToolFrame, FixedClientSizeCentredOnTheMainWindow)
{
    ASSERT_EQ(g_dpi, GetParam() ? GetParam() : 96) << "the screen is too small for this DPI";
    for (const tool &t : k_tools) {
        SCOPED_TRACE(t.name);
        t.open();
        HWND w = *t.handle;
        ASSERT_TRUE(w);
        SIZE c = drv::client_size(w);
        // The column is chosen by g_dpi, so a system already at 120 DPI is checked against the 120
        // sizes too.
        EXPECT_EQ(c.cx, g_dpi == 120 ? t.cw120 : t.cw);
        EXPECT_EQ(c.cy, g_dpi == 120 ? t.ch120 : t.ch);
        EXPECT_EQ(drv::text(w), t.title);

        RECT m, r;
        GetWindowRect(g_main, &m);
        GetWindowRect(w, &r);
        // Equal margins on each side, within one pixel for an odd difference. For example, a
        // 1000-pixel main window and a 901-pixel tool window leave margins of 49 and 50, which
        // passes.
        EXPECT_LE(abs((r.left - m.left) - (m.right - r.right)), 1);
        EXPECT_LE(abs((r.top - m.top) - (m.bottom - r.bottom)), 1);

        LONG style = GetWindowLongW(w, GWL_STYLE), ex = GetWindowLongW(w, GWL_EXSTYLE);
        EXPECT_TRUE(style & WS_SYSMENU);
        EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
        EXPECT_TRUE(ex & WS_EX_DLGMODALFRAME);
        EXPECT_TRUE(ex & WS_EX_CONTROLPARENT);
        EXPECT_EQ(GetWindow(w, GW_OWNER), g_main);
        EXPECT_FALSE(GetClassLongPtrW(w, GCLP_HICON));
        EXPECT_FALSE(SendMessageW(w, WM_GETICON, ICON_SMALL, 0));
        EXPECT_FALSE(IsWindowEnabled(g_main));
        EXPECT_TRUE(IsWindowVisible(w));

        // Clears the record so that back_to_main sees only the activation this closing causes.
        watch();
        SendMessageW(w, WM_CLOSE, 0, 0);
        // Closing must clear the global handle, or the next open would only raise a dead window.
        EXPECT_FALSE(*t.handle);
        EXPECT_TRUE(back_to_main());
    }
}

TEST_P(ToolFrame, KeysWindowOverhangsTheMainWindowEqually)
{
    keys_window();
    RECT m, r;
    GetWindowRect(g_main, &m);
    GetWindowRect(g_kwin, &r);
    // A positive left overhang shows the keys window is wider than the main window; the equal
    // right overhang shows it is still centred.
    int left = m.left - r.left, right = r.right - m.right;
    EXPECT_GT(left, 0);
    EXPECT_LE(abs(left - right), 1);
}

TEST_P(ToolFrame, SecondOpeningOnlyRaises)
{
    // A visible window of this thread takes the foreground, so the second open has to bring the
    // tool window back.
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, 0, 0, 0, 0);
    for (const tool &t : k_tools) {
        SCOPED_TRACE(t.name);
        t.open();
        HWND w = *t.handle;
        SetForegroundWindow(other);
        // Lets the foreground change be handled before watch clears the record.
        drv::pump_for(50, loop_msg);
        watch();
        t.open();
        EXPECT_EQ(*t.handle, w);
        // windows_of counts only this process's windows of the class, so 1 means no second window
        // was made.
        EXPECT_EQ(windows_of(t.cls), 1);
        // The hook records only this thread's activations, so other programs taking the foreground
        // cannot make this pass or fail.
        EXPECT_TRUE(drv::pump_until([&] { return was_activated(w); }, 3000, loop_msg));
        watch();
        // DestroyWindow without WM_CLOSE must still lead back to the main window.
        DestroyWindow(w);
        EXPECT_TRUE(back_to_main());
    }
    DestroyWindow(other);
}

// Each ToolFrame test runs twice, named System and 120.
INSTANTIATE_TEST_SUITE_P(Dpi, ToolFrame, ::testing::Values(0, 120),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return p.param ? std::to_string(p.param) : std::string("System");
                         });

// Every way out ends in DestroyWindow, which hands control back to the main window.
class ToolClose : public ToolFrame {};

TEST_P(ToolClose, EveryWayOfClosingEnablesAndActivatesTheMainWindow)
{
    enum { cancel, escape, close_box, sys_close };
    for (const tool &t : k_tools)
        for (int way : {cancel, escape, close_box, sys_close}) {
            // Mods has no cancel button, so 3 tools × 4 ways − 1 = 11 closings.
            if (way == cancel && !t.cancel)
                continue;
            SCOPED_TRACE(std::string(t.name) + " way " + std::to_string(way));
            t.open();
            HWND w = *t.handle;
            ASSERT_TRUE(w);
            EXPECT_FALSE(IsWindowEnabled(g_main));
            watch();
            switch (way) {
            case cancel:
                SendMessageW(GetDlgItem(w, t.cancel), BM_CLICK, 0, 0);
                break;
            case escape:
                // Escape goes to the first tab-stop control when there is one, otherwise to the
                // window itself.
                PostMessageW(GetNextDlgTabItem(w, 0, FALSE) ? GetNextDlgTabItem(w, 0, FALSE) : w, WM_KEYDOWN,
                             VK_ESCAPE, 0x00010001);
                break;
            case close_box:
                PostMessageW(w, WM_CLOSE, 0, 0);
                break;
            case sys_close:
                PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            }
            // Posted messages are handled only while the loop runs, so this waits up to 3000 ms
            // for the window to be destroyed.
            EXPECT_TRUE(drv::pump_until([&] { return !IsWindow(w); }, 3000, loop_msg));
            EXPECT_FALSE(*t.handle);
            EXPECT_TRUE(back_to_main());
        }
}

// ToolClose runs at the system's DPI only.
INSTANTIATE_TEST_SUITE_P(Dpi, ToolClose, ::testing::Values(0));

TEST_P(ToolClose, ClassIsRegisteredOnlyOnce)
{
    hdr_window();
    ASSERT_TRUE(g_hwin);
    DestroyWindow(g_hwin);
    // UnregisterClassW fails while a window of the class exists, which is why it is destroyed
    // first.
    ASSERT_TRUE(UnregisterClassW(L"TarnwickHdr", GetModuleHandleW(0)));

    // Registered already as far as the opener knows: the creation fails, and quietly.
    hdr_window();
    EXPECT_FALSE(g_hwin);
    EXPECT_EQ(windows_of(L"TarnwickHdr"), 0);
    // A failed creation must leave the main window enabled.
    EXPECT_TRUE(IsWindowEnabled(g_main));

    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = hwndproc;
    wc.hInstance = GetModuleHandleW(0);
    wc.hbrBackground = g_brpanel;
    wc.lpszClassName = L"TarnwickHdr";
    // Registering the class again by hand lets the same opener succeed, because it only creates
    // the window.
    ASSERT_TRUE(RegisterClassExW(&wc));
    hdr_window();
    EXPECT_TRUE(g_hwin);
}
