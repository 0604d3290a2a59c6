// The keys window under real mouse input, which the system routes to the window under the
// pointer or to the one holding the mouse capture. Real input moves the display's one pointer,
// so these tests run alone.
#include "gui_toolframe.h"

#include <initializer_list>
#include <vector>

using namespace tools_test;

namespace {

HWND slot(int s) { return GetDlgItem(g_kwin, 600 + s); }

// Left-button presses and releases over the middle of w, sent at once (so that two clicks make
// a double-click however busy the machine is), then handled through the launcher's own loop.
void left(HWND w, std::initializer_list<DWORD> flags)
{
    RECT r;
    GetWindowRect(w, &r);
    std::vector<INPUT> in;
    for (DWORD f : flags) {
        INPUT i = {};
        i.type = INPUT_MOUSE;
        i.mi.dx = MulDiv((r.left + r.right) / 2, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        i.mi.dy = MulDiv((r.top + r.bottom) / 2, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
        i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | f;
        in.push_back(i);
    }
    SendInput((UINT)in.size(), in.data(), sizeof(INPUT));
    drv::pump_for(200, loop_msg);
}

}  // namespace

// A double-click on a slot: its second press reaches the slot while it waits, whether the wait
// began before the double-click or with its first click. Once a key has bound the slot, nothing
// of the double-click may remain: no window of ours holds the mouse, and a click on "Cancelar"
// closes the window.
TEST(KeysMouse, DoubleClickOnAWaitingSlotLeavesNoCaptureBehind)
{
    const DWORD down = MOUSEEVENTF_LEFTDOWN, up = MOUSEEVENTF_LEFTUP;
    for (bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "the slot waits already" : "the first click makes the slot wait");
        session launcher;
        launcher.start(0, true);
        keys_window();
        drv::pump_for(50, loop_msg);
        ASSERT_TRUE(g_kwin);
        // Above every other program's windows, so that the input lands on it.
        SetWindowPos(g_kwin, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (waiting)
            SendMessageW(slot(47), BM_CLICK, 0, 0);
        left(slot(47), {down, up, down, up});
        EXPECT_EQ(g_kcap, 47);
        PostMessageW(slot(47), WM_KEYDOWN, 'Q', 0x00100001);
        drv::pump_for(50, loop_msg);
        EXPECT_EQ(drv::text(slot(47)), L"Q");
        EXPECT_EQ(GetCapture(), nullptr);
        left(GetDlgItem(g_kwin, 705), {down, up});
        EXPECT_TRUE(drv::pump_until([] { return !g_kwin; }, 3000, loop_msg)) << "the click went elsewhere";
        launcher.stop();
    }
}
