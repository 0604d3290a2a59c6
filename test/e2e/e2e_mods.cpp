// The mods window as a user meets it: the real Tarnwick.exe in a built project with mods,
// "Mods..." from the settings view, a switch flipped with Space, "Aplicar" rebuilding the
// game through the stand-in build script, Escape closing.
#include "app.h"
#include "project.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring status(HWND w) { return drv::text(GetDlgItem(w, 807)); }

void key(HWND ctl, UINT vk)
{
    PostMessageW(ctl, WM_KEYDOWN, vk, 1);
    PostMessageW(ctl, WM_KEYUP, vk, 0xC0000001);
}

}  // namespace

TEST(ModsApp, FlipApplyRebuildAndClose)
{
    fixture::project p;
    p.install_python();
    p.install_game();
    p.usable_mods();
    e2e::app a;
    ASSERT_TRUE(a.start(p.root));
    drv::click(GetDlgItem(a.main(), 209));
    HWND w = nullptr;
    ASSERT_TRUE(drv::wait_until([&] { return (w = a.find(L"TarnwickMods", L"Mods")) && IsWindowVisible(w); }, 15000));
    EXPECT_FALSE(drv::enabled(a.main()));
    HWND tree = GetDlgItem(w, 800);
    // Arranque rápido with its file and three blocks, Mezcla with one, the loose patch, Texturas HD
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 11);
    EXPECT_EQ(status(w), L"El juego se compil\u00f3 con otros mods distintos: pulsa Aplicar.");

    HTREEITEM first = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    HTREEITEM mezcla = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)first);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)mezcla);
    EXPECT_EQ(drv::text(GetDlgItem(w, 801)),
              L"Mezcla   (mod)\nTambi\u00e9n tiene archivos RomFS: al desactivar el mod tambi\u00e9n se omiten (esos no "
              L"necesitan recompilar).");
    key(tree, VK_SPACE);
    EXPECT_TRUE(drv::wait_until(
        [&] { return status(w) == L"Cambiado. Aplicar guarda los interruptores y compila el juego con ellos."; },
        5000))
        << fixture::utf8(status(w));

    drv::click(GetDlgItem(w, 805));
    EXPECT_TRUE(drv::wait_until([&] { return status(w).rfind(L"Recompilado en 0:", 0) == 0; }, 30000))
        << fixture::utf8(status(w));
    EXPECT_NE(drv::text(GetDlgItem(w, 802)).find(L"[10/10] self-test: ok"), std::wstring::npos);
    EXPECT_NE(p.read(L"config\\mods.ini").find("\r\n[mods]\r\nMezcla = off\r\n"), std::string::npos);
    std::string state = p.read(L"build\\setup_state.json");
    EXPECT_NE(state.find("\"mods\": \"code-"), std::string::npos) << state;

    // Escape, through the launcher's dialog navigation: nothing unsaved, so no question
    key(tree, VK_ESCAPE);
    EXPECT_TRUE(drv::wait_until([&] { return !IsWindow(w); }, 5000));
    EXPECT_TRUE(drv::wait_until([&] { return drv::enabled(a.main()); }, 5000));
    PostMessageW(a.main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(a.wait_exit(10000));
}
