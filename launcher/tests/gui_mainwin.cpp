#include "tarnwick.h"
#include "driver.h"

#include <gtest/gtest.h>

TEST(MainWindow, Opens)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    startup(dir, L"x");
    HWND w = main_create(SW_SHOW);
    ASSERT_TRUE(w);
    drv::pump_for(200, loop_msg);
    SIZE s = drv::client_size(w);
    EXPECT_EQ(s.cx, S(780));
    EXPECT_EQ(s.cy, S(756));
    DestroyWindow(w);
}
