// Two real Tarnwick.exe on one project, as users keep them: a window of one launcher opened
// before the other launcher saved the same file never writes over that save, and never says
// it saved what the file does not hold. It shows the file as it now is and writes nothing;
// the next press saves.
#include "app.h"
#include "project.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring changed(const wchar_t *file)
{
    return std::wstring(file) + L" ha cambiado fuera de esta ventana y se muestran sus valores; no se ha guardado "
                                L"nada.";
}

bool gone(HWND w)
{
    return drv::wait_until([w] { return !IsWindow(w); }, 10000);
}

struct two {
    fixture::project p;
    e2e::app a, b;
    bool start() { return a.start(p.root) && b.start(p.root); }
};

// A key pressed while a slot of the keys window waits for one.
bool bind(HWND keys, int slot, UINT vk, UINT scan, const wchar_t *shown)
{
    HWND s = GetDlgItem(keys, slot);
    drv::click(s);
    if (!drv::wait_until([&] { return drv::text(s) == L"pulsa una tecla..."; }, 10000))
        return false;
    PostMessageW(s, WM_KEYDOWN, vk, 1 | scan << 16);
    PostMessageW(s, WM_KEYUP, vk, 0xC0000001 | scan << 16);
    return drv::wait_until([&] { return drv::text(s) == shown; }, 10000);
}

// The mods window of a launcher, once its list is shown.
HWND open_mods(const e2e::app &a)
{
    HWND w = a.open_tool(209, L"TarnwickMods");
    drv::wait_until([&] { return w && IsWindowVisible(w) && !drv::child_text(w, 807).empty(); }, 15000);
    return w;
}

// A root entry of the mods tree, selected, found by the name the note gives it.
HTREEITEM select_mod(HWND mods, const std::wstring &name)
{
    HWND tree = GetDlgItem(mods, 800);
    for (HTREEITEM i = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); i;
         i = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)i)) {
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)i);
        if (drv::child_text(mods, 801).rfind(name + L"   (mod)", 0) == 0)
            return i;
    }
    return nullptr;
}

bool checked(HWND mods, HTREEITEM item)
{
    return SendMessageW(GetDlgItem(mods, 800), TVM_GETITEMSTATE, (WPARAM)item, TVIS_STATEIMAGEMASK) >> 12 == 2;
}

// Space on the selected entry, as a user switches it; the status then tells of the change.
bool flip(HWND mods)
{
    HWND tree = GetDlgItem(mods, 800);
    std::wstring was = drv::child_text(mods, 807);
    PostMessageW(tree, WM_KEYDOWN, VK_SPACE, 1);
    PostMessageW(tree, WM_KEYUP, VK_SPACE, 0xC0000001);
    return drv::wait_until([&] { return drv::child_text(mods, 807) != was; }, 5000);
}

// "Aplicar", and the status it ends with: one that starts with done, or the note of a changed file.
std::wstring apply(HWND mods, const wchar_t *done)
{
    std::wstring was = drv::child_text(mods, 807), now;
    drv::click(GetDlgItem(mods, 805));
    drv::wait_until(
        [&] {
            now = drv::child_text(mods, 807);
            return now != was && (now.rfind(done, 0) == 0 || now == changed(L"mods.ini"));
        },
        30000);
    return now;
}

const wchar_t k_saved[] = L"Guardado. Los mods RomFS no necesitan recompilar: el juego los lee la pr\u00f3xima vez que "
                          L"arranque.";

const char k_code_off[] = "[mods]\r\nArranque r\xc3\xa1pido = off\r\nMezcla = off\r\nsuelto.pchtxt = off\r\n";

// Every code mod off, so the game built without mods is the one the switches select, and a
// RomFS switch is saved without a rebuild.
void mods_project(const fixture::project &p)
{
    p.install_python();
    p.install_game();
    p.sample_mods();
    fixture::tree_remove(p.at(L"mods\\Roto"));
    fixture::tree_remove(p.at(L"mods\\Vac\u00edo"));
    p.write(L"config\\mods.ini", k_code_off);
}

}  // namespace

// All four keys are written, so the peak the other launcher saved must be shown before any of
// them is written over.
TEST(SharedProject, HdrWindowShowsAnotherLaunchersSaveBeforeItsOwn)
{
    two t;
    t.p.install_game();
    t.p.write(L"config\\graphics.ini", "width = 1600\r\nhdr = off\r\nhdr_sdr_white = 0\r\nhdr_peak = 0\r\n");
    ASSERT_TRUE(t.start());
    HWND ha = t.a.open_tool(750, L"TarnwickHdr");
    ASSERT_TRUE(ha);
    HWND hb = t.b.open_tool(750, L"TarnwickHdr");
    ASSERT_TRUE(hb);
    SendMessageW(GetDlgItem(hb, 753), WM_SETTEXT, 0, (LPARAM)L"1000");
    drv::click(GetDlgItem(hb, 757));
    ASSERT_TRUE(gone(hb));
    const std::string theirs = "width = 1600\r\nhdr = off\r\nhdr_sdr_white = 0\r\nhdr_peak = 1000\r\nhdr_expand = 0\r\n";
    EXPECT_EQ(t.p.read(L"config\\graphics.ini"), theirs);

    SendMessageW(GetDlgItem(ha, 751), CB_SETCURSEL, 2, 0);
    drv::click(GetDlgItem(ha, 757));
    EXPECT_TRUE(drv::wait_until([&] { return drv::child_text(ha, 759) == changed(L"graphics.ini"); }, 10000))
        << fixture::utf8(drv::child_text(ha, 759));
    EXPECT_TRUE(IsWindow(ha));
    EXPECT_EQ(t.p.read(L"config\\graphics.ini"), theirs);
    EXPECT_EQ(drv::child_text(ha, 753), L"1000");
    EXPECT_EQ(drv::child_text(ha, 751), L"HDR desactivado");

    SendMessageW(GetDlgItem(ha, 751), CB_SETCURSEL, 2, 0);
    drv::click(GetDlgItem(ha, 757));
    ASSERT_TRUE(gone(ha));
    EXPECT_EQ(t.p.read(L"config\\graphics.ini"),
              "width = 1600\r\nhdr = hdr10\r\nhdr_sdr_white = 0\r\nhdr_peak = 1000\r\nhdr_expand = 0\r\n");
}

// An action is written whole, so the second key the other launcher gave it must be shown
// before the first key of this window is written with it.
TEST(SharedProject, KeysWindowShowsAnotherLaunchersSaveBeforeItsOwn)
{
    two t;
    t.p.install_game();
    t.p.write(L"config\\controllers.ini", "[keyboard]\r\nLEFT = 4, J\r\nmouse_sensitivity = 2.0\r\n");
    ASSERT_TRUE(t.start());
    HWND ka = t.a.open_tool(208, L"TarnwickKeys");
    ASSERT_TRUE(ka);
    HWND kb = t.b.open_tool(208, L"TarnwickKeys");
    ASSERT_TRUE(kb);
    ASSERT_TRUE(bind(kb, 647, 'K', 0x25, L"K"));  // the second key of "Cruceta izquierda"
    drv::click(GetDlgItem(kb, 704));
    ASSERT_TRUE(gone(kb));
    const std::string theirs = "[keyboard]\r\nLEFT = 4, K\r\nmouse_sensitivity = 2.0\r\n";
    EXPECT_EQ(t.p.read(L"config\\controllers.ini"), theirs);

    ASSERT_TRUE(bind(ka, 646, '5', 0x06, L"5"));
    drv::click(GetDlgItem(ka, 704));
    EXPECT_TRUE(drv::wait_until([&] { return drv::child_text(ka, 707) == changed(L"controllers.ini"); }, 10000))
        << fixture::utf8(drv::child_text(ka, 707));
    EXPECT_TRUE(IsWindow(ka));
    EXPECT_EQ(t.p.read(L"config\\controllers.ini"), theirs);
    EXPECT_EQ(drv::child_text(ka, 646), L"4");
    EXPECT_EQ(drv::child_text(ka, 647), L"K");

    ASSERT_TRUE(bind(ka, 646, '5', 0x06, L"5"));
    drv::click(GetDlgItem(ka, 704));
    ASSERT_TRUE(gone(ka));
    EXPECT_EQ(t.p.read(L"config\\controllers.ini"), "[keyboard]\r\nLEFT = 5, K\r\nmouse_sensitivity = 2.0\r\n");
}

// A profile that switches on what is already on changes nothing in the window; the other
// launcher's switching it off must be shown, not answered with "Guardado".
TEST(SharedProject, ModsWindowNeverSaysSavedForASwitchTheFileDoesNotHold)
{
    two t;
    mods_project(t.p);
    t.p.write(L"config\\perfiles\\todo.ini", "[mods]\r\nTexturas HD = on\r\n");
    ASSERT_TRUE(t.start());
    HWND ma = open_mods(t.a);
    ASSERT_TRUE(ma);
    HWND mb = open_mods(t.b);
    ASSERT_TRUE(mb);
    ASSERT_TRUE(select_mod(mb, L"Texturas HD"));
    ASSERT_TRUE(flip(mb));
    EXPECT_EQ(apply(mb, L"Guardado"), k_saved);
    const std::string theirs = std::string(k_code_off) + "Texturas HD = off\r\n";
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), theirs);

    drv::click(GetDlgItem(ma, 809));
    EXPECT_TRUE(drv::wait_until(
        [&] { return drv::child_text(ma, 807).rfind(L"Perfil \u00abtodo\u00bb: 1 mods ajustados.", 0) == 0; }, 5000))
        << fixture::utf8(drv::child_text(ma, 807));
    EXPECT_EQ(apply(ma, L"Guardado"), changed(L"mods.ini"));
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), theirs);
    HTREEITEM hd = select_mod(ma, L"Texturas HD");
    ASSERT_TRUE(hd);
    EXPECT_FALSE(checked(ma, hd));

    // the profile loaded again is a change now, and Aplicar saves it
    drv::click(GetDlgItem(ma, 809));
    EXPECT_TRUE(drv::wait_until([&] { return checked(ma, select_mod(ma, L"Texturas HD")); }, 5000));
    EXPECT_EQ(apply(ma, L"Guardado"), k_saved);
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), std::string(k_code_off) + "Texturas HD = on\r\n");
}

// A switch changed and not applied stays changed while the window shows the other launcher's
// save, and the next "Aplicar" saves both and rebuilds.
TEST(SharedProject, ModsWindowKeepsItsSwitchAcrossAnotherLaunchersSave)
{
    two t;
    mods_project(t.p);
    ASSERT_TRUE(t.start());
    HWND ma = open_mods(t.a);
    ASSERT_TRUE(ma);
    HWND mb = open_mods(t.b);
    ASSERT_TRUE(mb);
    ASSERT_TRUE(select_mod(ma, L"Mezcla"));
    ASSERT_TRUE(flip(ma));
    ASSERT_TRUE(select_mod(mb, L"Texturas HD"));
    ASSERT_TRUE(flip(mb));
    EXPECT_EQ(apply(mb, L"Guardado"), k_saved);
    const std::string theirs = std::string(k_code_off) + "Texturas HD = off\r\n";
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), theirs);

    EXPECT_EQ(apply(ma, L"Recompilado en 0:"), changed(L"mods.ini"));
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), theirs);
    EXPECT_FALSE(checked(ma, select_mod(ma, L"Texturas HD")));
    EXPECT_TRUE(checked(ma, select_mod(ma, L"Mezcla")));

    EXPECT_EQ(apply(ma, L"Recompilado en 0:").rfind(L"Recompilado en 0:", 0), 0u);
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), "[mods]\r\nArranque r\xc3\xa1pido = off\r\nMezcla = on\r\n"
                                              "suelto.pchtxt = off\r\nTexturas HD = off\r\n");
}
