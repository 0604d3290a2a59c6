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

// Two launchers with their mods windows open, every code mod off: the game built without mods
// is the one the switches select, so a RomFS switch is saved without a rebuild.
struct mods_two : two {
    HWND ma = nullptr, mb = nullptr;
    const std::string theirs = std::string(k_code_off) + "Texturas HD = off\r\n";

    bool open()
    {
        p.install_python();
        p.install_game();
        p.sample_mods();
        fixture::tree_remove(p.at(L"mods\\Roto"));
        fixture::tree_remove(p.at(L"mods\\Vac\u00edo"));
        p.write(L"config\\mods.ini", k_code_off);
        return start() && (ma = a.open_mods()) && (mb = b.open_mods());
    }
    // the other launcher switches "Texturas HD" off and saves it
    void theirs_saved() const
    {
        ASSERT_TRUE(select_mod(mb, L"Texturas HD"));
        ASSERT_TRUE(e2e::flip_mod(mb));
        EXPECT_EQ(apply(mb, L"Guardado"), k_saved);
        EXPECT_EQ(p.read(L"config\\mods.ini"), theirs);
    }
};

// A tool window on a file, as two launchers use it: the changes each makes, the file after
// each save, and what this window shows after its refused one.
struct shown {
    int id;
    const wchar_t *text;
};
struct tool_row {
    int button;
    const wchar_t *cls, *file, *name;
    int save, note;
    const char *before;
    bool (*theirs)(HWND w);  // the other launcher's change
    const char *after_theirs;
    bool (*mine)(HWND w);
    shown show[2];           // this window after its first "Guardar"
    const char *after_mine;
};

// One window of the tool in each launcher, on one file: the other launcher saves first.
void saves_after_theirs(const tool_row &r)
{
    two t;
    t.p.install_game();
    t.p.write(r.file, r.before);
    ASSERT_TRUE(t.start());
    HWND a = t.a.open_tool(r.button, r.cls);
    ASSERT_TRUE(a);
    HWND b = t.b.open_tool(r.button, r.cls);
    ASSERT_TRUE(b);
    ASSERT_TRUE(r.theirs(b));
    drv::click(GetDlgItem(b, r.save));
    ASSERT_TRUE(gone(b));
    EXPECT_EQ(t.p.read(r.file), r.after_theirs);

    ASSERT_TRUE(r.mine(a));
    drv::click(GetDlgItem(a, r.save));
    EXPECT_TRUE(drv::wait_until([&] { return drv::child_text(a, r.note) == changed(r.name); }, 10000))
        << fixture::utf8(drv::child_text(a, r.note));
    EXPECT_TRUE(IsWindow(a));
    EXPECT_EQ(t.p.read(r.file), r.after_theirs);
    for (const shown &s : r.show)
        EXPECT_EQ(drv::child_text(a, s.id), s.text);

    ASSERT_TRUE(r.mine(a));
    drv::click(GetDlgItem(a, r.save));
    ASSERT_TRUE(gone(a));
    EXPECT_EQ(t.p.read(r.file), r.after_mine);
}

}  // namespace

// A window of each launcher on one file: the other launcher saves first; this window's first
// "Guardar" shows that save and writes nothing, and its next one saves its own change over it.
// The HDR window writes all four keys, and the keys window an action whole, so without that
// the other launcher's peak, or its second key of the same action, would be written over.
TEST(SharedProject, ToolWindowsShowAnotherLaunchersSaveBeforeTheirOwn)
{
    const tool_row k_rows[] = {
        {750, L"TarnwickHdr", L"config\\graphics.ini", L"graphics.ini", 757, 759,
         "width = 1600\r\nhdr = off\r\nhdr_sdr_white = 0\r\nhdr_peak = 0\r\n",
         [](HWND w) { return SendMessageW(GetDlgItem(w, 753), WM_SETTEXT, 0, (LPARAM)L"1000") == TRUE; },
         "width = 1600\r\nhdr = off\r\nhdr_sdr_white = 0\r\nhdr_peak = 1000\r\nhdr_expand = 0\r\n",
         [](HWND w) { return SendMessageW(GetDlgItem(w, 751), CB_SETCURSEL, 2, 0) == 2; },
         {{753, L"1000"}, {751, L"HDR desactivado"}},
         "width = 1600\r\nhdr = hdr10\r\nhdr_sdr_white = 0\r\nhdr_peak = 1000\r\nhdr_expand = 0\r\n"},
        // slots 646 and 647: the two keys of "Cruceta izquierda"
        {208, L"TarnwickKeys", L"config\\controllers.ini", L"controllers.ini", 704, 707,
         "[keyboard]\r\nLEFT = 4, J\r\nmouse_sensitivity = 2.0\r\n",
         [](HWND w) { return bind(w, 647, 'K', 0x25, L"K"); },
         "[keyboard]\r\nLEFT = 4, K\r\nmouse_sensitivity = 2.0\r\n",
         [](HWND w) { return bind(w, 646, '5', 0x06, L"5"); },
         {{646, L"4"}, {647, L"K"}},
         "[keyboard]\r\nLEFT = 5, K\r\nmouse_sensitivity = 2.0\r\n"},
    };
    for (const tool_row &r : k_rows) {
        SCOPED_TRACE(fixture::utf8(r.name));
        saves_after_theirs(r);
    }
}

// A profile that switches on what is already on changes nothing in the window; the other
// launcher's switching it off must be shown, not answered with "Guardado".
TEST(SharedProject, ModsWindowNeverSaysSavedForASwitchTheFileDoesNotHold)
{
    mods_two t;
    t.p.write(L"config\\perfiles\\todo.ini", "[mods]\r\nTexturas HD = on\r\n");
    ASSERT_TRUE(t.open());
    HWND ma = t.ma;
    ASSERT_NO_FATAL_FAILURE(t.theirs_saved());

    drv::click(GetDlgItem(ma, 809));
    EXPECT_TRUE(drv::wait_until(
        [&] { return drv::child_text(ma, 807).rfind(L"Perfil \u00abtodo\u00bb: 1 mods ajustados.", 0) == 0; }, 5000))
        << fixture::utf8(drv::child_text(ma, 807));
    EXPECT_EQ(apply(ma, L"Guardado"), changed(L"mods.ini"));
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), t.theirs);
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
    mods_two t;
    ASSERT_TRUE(t.open());
    HWND ma = t.ma;
    ASSERT_TRUE(select_mod(ma, L"Mezcla"));
    ASSERT_TRUE(e2e::flip_mod(ma));
    ASSERT_NO_FATAL_FAILURE(t.theirs_saved());

    EXPECT_EQ(apply(ma, L"Recompilado en 0:"), changed(L"mods.ini"));
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), t.theirs);
    EXPECT_FALSE(checked(ma, select_mod(ma, L"Texturas HD")));
    EXPECT_TRUE(checked(ma, select_mod(ma, L"Mezcla")));

    EXPECT_EQ(apply(ma, L"Recompilado en 0:").rfind(L"Recompilado en 0:", 0), 0u);
    EXPECT_EQ(t.p.read(L"config\\mods.ini"), "[mods]\r\nArranque r\xc3\xa1pido = off\r\nMezcla = on\r\n"
                                              "suelto.pchtxt = off\r\nTexturas HD = off\r\n");
}
