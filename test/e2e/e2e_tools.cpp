// The tool windows of the real Tarnwick.exe: opened by the settings view's buttons, sized
// by the DPI given at start-up, fed by the program's own message loop.
#include "app.h"
#include "project.h"

#include <gtest/gtest.h>

namespace {

bool gone(HWND w)
{
    return drv::wait_until([w] { return !IsWindow(w); }, 10000);
}

}  // namespace

TEST(Tools, KeysWindowCapturesThroughTheProgramsOwnLoop)
{
    fixture::project p;
    p.install_game();
    e2e::app a;
    ASSERT_TRUE(a.start(p.root, L"", {{L"TARNWICK_LAUNCHER_DPI", L"120"}}));
    HWND k = a.open_tool(208, L"TarnwickKeys");
    ASSERT_TRUE(k);
    EXPECT_EQ(drv::client_size(k).cx, 1125);
    EXPECT_EQ(drv::client_size(k).cy, 670);
    EXPECT_FALSE(drv::enabled(a.main()));

    HWND slot = GetDlgItem(k, 647);  // the second key of "Cruceta izquierda"
    drv::click(slot);
    ASSERT_TRUE(drv::wait_until([&] { return drv::text(slot) == L"pulsa una tecla..."; }, 10000));
    PostMessageW(slot, WM_SYSKEYDOWN, VK_MENU, 0x21380001);  // the right Alt key
    PostMessageW(slot, WM_SYSKEYUP, VK_MENU, 0xE1380001);
    EXPECT_TRUE(drv::wait_until([&] { return drv::text(slot) == L"Alt der."; }, 10000));

    drv::click(GetDlgItem(k, 704));
    EXPECT_TRUE(gone(k));
    EXPECT_EQ(p.read(L"config\\controllers.ini"), "[keyboard]\r\nLEFT = 4, RALT\r\n");
    EXPECT_TRUE(drv::wait_until([&] { return drv::enabled(a.main()); }, 10000));

    HWND h = a.open_tool(750, L"TarnwickHdr");
    ASSERT_TRUE(h);
    EXPECT_EQ(drv::client_size(h).cx, 750);
    EXPECT_EQ(drv::client_size(h).cy, 450);
    PostMessageW(GetDlgItem(h, 753), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_TRUE(gone(h));
    EXPECT_FALSE(p.exists(L"config\\graphics.ini"));
    EXPECT_TRUE(drv::wait_until([&] { return drv::enabled(a.main()); }, 10000));

    PostMessageW(a.main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(a.wait_exit(10000));
}
