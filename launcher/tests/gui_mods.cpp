// The mods window in-process over a real mods folder, with the stand-in mods tool.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <gtest/gtest.h>
#include <windowsx.h>

#include <string>
#include <vector>

namespace {

using fixture::utf8;

HWND open_main(const fixture::project &p)
{
    startup(p.root.c_str(), L"Tarnwick.exe");
    HWND w = main_create(SW_SHOW);
    drv::pump_for(50, loop_msg);
    return w;
}

HWND open_mods()
{
    mods_window();
    drv::pump_for(100, loop_msg);
    return g_mwin;
}

// The main window and the mods window over a project; both gone at the end.
struct session {
    HWND main = nullptr;
    // The destructor closes the mods window first if it is still open, then the main window, and
    // pumps so both are destroyed before the next test.
    explicit session(const fixture::project &p) { main = open_main(p); }
    ~session()
    {
        if (g_mwin)
            DestroyWindow(g_mwin);
        DestroyWindow(main);
        drv::pump_for(20, loop_msg);
    }
};

// The texts of the tree's items, depth first, two blanks per level, with their check boxes.
void items(HTREEITEM parent, int depth, std::string &out)
{
    // Null parent walks the root level, otherwise the parent's children; each item's subtree is
    // written before its next sibling.
    for (HTREEITEM h = (HTREEITEM)SendMessageW(g_mtree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT,
                                                (LPARAM)parent);
         h; h = (HTREEITEM)SendMessageW(g_mtree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)h)) {
        wchar_t text[400];
        TVITEMW it = {};
        it.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        it.hItem = h;
        it.pszText = text;
        it.cchTextMax = 400;
        it.stateMask = TVIS_STATEIMAGEMASK;
        SendMessageW(g_mtree, TVM_GETITEMW, 0, (LPARAM)&it);
        // With TVS_CHECKBOXES the state image index is in bits 12 to 15: 2 is checked and 1 is
        // unchecked. Texts longer than 399 characters are cut.
        out += std::string(depth * 2, ' ') + ((it.state >> 12) == 2 ? "[x] " : "[ ] ") + utf8(text) + "\n";
        items(h, depth + 1, out);
    }
}

std::string tree_text()
{
    std::string out;
    items(nullptr, 0, out);
    return out;
}

std::string text_of(HWND w) { return utf8(drv::text(w)); }

// The entry whose key is given, or -1.
int find(const char *key)
{
    // Exact byte comparison against each entry's key; the first match wins.
    for (int i = 0; i < g_mn; i++)
        if (!strcmp(g_mi[i].key, key))
            return i;
    return -1;
}

// A click on the check box of an entry's item, through the message loop.
void click_box(int i)
{
    // The item must be scrolled into view for its rectangle and hit test to mean anything on
    // screen.
    SendMessageW(g_mtree, TVM_ENSUREVISIBLE, 0, (LPARAM)g_mi[i].item);
    RECT r;
    HTREEITEM item = (HTREEITEM)g_mi[i].item;
    memcpy(&r, &item, sizeof item);  // the item goes in, its rectangle comes out
    // TRUE asks for the text part only; the state check box sits to its left.
    SendMessageW(g_mtree, TVM_GETITEMRECT, TRUE, (LPARAM)&r);
    HIMAGELIST il = (HIMAGELIST)SendMessageW(g_mtree, TVM_GETIMAGELIST, TVSIL_STATE, 0);
    int cx = 16, cy = 16;
    ImageList_GetIconSize(il, &cx, &cy);
    // The middle of the check box: with r.left = 40 and a 16-pixel icon, x = 40 - 8 - 1 = 31, at
    // the row's vertical middle.
    LPARAM at = MAKELPARAM(r.left - cx / 2 - 1, (r.top + r.bottom) / 2);
    TVHITTESTINFO hit = {};
    hit.pt = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    SendMessageW(g_mtree, TVM_HITTEST, 0, (LPARAM)&hit);
    // Checks that the point really lands on the box, so a wrong position fails here and not as a
    // missing toggle.
    EXPECT_TRUE(hit.flags & TVHT_ONITEMSTATEICON);
    // Posted rather than sent, so the presses go through the launcher's loop as real input would.
    PostMessageW(g_mtree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(g_mtree, WM_LBUTTONUP, 0, at);
    drv::pump_for(150, loop_msg);
}

// A key pressed on the tree, through the message loop.
void key(UINT vk)
{
    // The tree needs focus for the keys to act on its selection.
    SetFocus(g_mtree);
    PostMessageW(g_mtree, WM_KEYDOWN, vk, 1);
    // lParam has bits 30 and 31 set (key was down, now released) and a repeat count of 1.
    PostMessageW(g_mtree, WM_KEYUP, vk, 0xC0000001);
    drv::pump_for(150, loop_msg);
}

void select(int i)
{
    // Selects the entry's item as the caret; the pump lets the window handle the selection change.
    SendMessageW(g_mtree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)g_mi[i].item);
    drv::pump_for(20, loop_msg);
}

// The expected tree for sample_mods: one line per item, two blanks per depth, [x] checked, [ ]
// unchecked, with UTF-8 texts.
const char k_sample_tree[] = "[x] Arranque r\xc3\xa1pido\n"
                             "  [x] exefs/speed.pchtxt\n"
                             "    [x] Fast Boot\n"
                             "    [ ] Skip intro   (@disabled en el archivo)\n"
                             "    [x] #3\n"
                             "[x] Mezcla   (+ archivos RomFS)\n"
                             "  [x] exefs/c\xc3\xa1mara.pchtxt\n"
                             "    [x] C\xc3\xa1mara libre\n"
                             "[x] Roto\n"
                             "  [x] ! exefs/bad.pchtxt\n"
                             "    [x] Broken\n"
                             "[x] suelto.pchtxt\n"
                             "  [x] Loose fix\n"
                             "[x] Texturas HD   (archivos RomFS: sin recompilar)\n"
                             "[x] ! Vac\xc3\xado\n";

}  // namespace

TEST(ModsWindow, ShowsTheSampleMods)
{
    fixture::project p;
    p.install_python();
    p.install_game();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    EXPECT_EQ(tree_text(), k_sample_tree);
    // every item is expanded
    for (int i = 0; i < g_mn; i++)
        EXPECT_TRUE(SendMessageW(g_mtree, TVM_GETITEMSTATE, (WPARAM)g_mi[i].item, TVIS_EXPANDED) & TVIS_EXPANDED);
    // An enabled mod that cannot be used makes the wanted state "error", while nothing has been
    // built yet.
    EXPECT_STREQ(g_mwant, "error");
    EXPECT_STREQ(g_mbuilt, "none");
    EXPECT_EQ(text_of(g_mnote), "\xc2\xabRoto/exefs/bad.pchtxt\xc2\xbb no se puede usar (l\xc3\xadnea 3: no es un parche "
                                "(offset y bytes en hexadecimal)): ap\xc3\xa1galo o qu\xc3\xadtalo de mods\\.");
    EXPECT_EQ(text_of(g_mstatus),
              "Un mod activado no se puede usar (marcado con !): desact\xc3\xadvalo o qu\xc3\xadtalo.");
    EXPECT_TRUE(drv::enabled(g_mapply));
    // The main window stays disabled while the mods window is open.
    EXPECT_FALSE(IsWindowEnabled(s.main));
    EXPECT_EQ(SendMessageW(g_mprof, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(g_mprof, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST(ModsWindow, Controls)
{
    fixture::project p;
    p.install_python();
    p.install_game();  // the settings view, whose tooltip the window shares
    session s(p);
    ASSERT_TRUE(g_tip);
    LRESULT tools = SendMessageW(g_tip, TTM_GETTOOLCOUNT, 0, 0);
    HWND w = open_mods();
    ASSERT_TRUE(w);
    struct row {
        int id;
        const wchar_t *cls, *text;
        int x, y, cx, cy;
    } const k_rows[] = {
        {800, L"SysTreeView32", L"", 20, 74, 720, 232},
        {808, L"ComboBox", L"", 78, 314, 300, 0},
        {809, L"Button", L"Cargar perfil", 386, 312, 120, 30},
        {801, L"Static", nullptr, 20, 350, 720, 84},
        {802, L"Edit", L"", 20, 440, 720, 112},
        {807, L"Static", nullptr, 20, 566, 300, 40},
        {803, L"Button", L"Carpeta mods", 330, 566, 100, 34},
        {804, L"Button", L"Actualizar", 438, 566, 84, 34},
        {805, L"Button", L"Aplicar", 530, 566, 120, 34},
        {806, L"Button", L"Cerrar", 658, 566, 82, 34},
    };
    for (const row &r : k_rows) {
        HWND c = GetDlgItem(w, r.id);
        ASSERT_TRUE(c) << r.id;
        wchar_t cls[64];
        GetClassNameW(c, cls, 64);
        EXPECT_EQ(lstrcmpiW(cls, r.cls), 0) << r.id;
        if (r.text) {
            EXPECT_EQ(drv::text(c), r.text) << r.id;
        }
        RECT rc;
        GetWindowRect(c, &rc);
        MapWindowPoints(nullptr, w, (POINT *)&rc, 2);
        EXPECT_EQ(rc.left, S(r.x)) << r.id;
        EXPECT_EQ(rc.top, S(r.y)) << r.id;
        EXPECT_EQ(rc.right - rc.left, S(r.cx)) << r.id;
        // A zero cy, as for the combo box, leaves the height unchecked.
        if (r.cy) {
            EXPECT_EQ(rc.bottom - rc.top, S(r.cy)) << r.id;
        }
    }
    // creation order, which is the tab order
    std::vector<int> order;
    // Walks the children in z-order. The cast to short turns unnumbered static labels into -1, so
    // the two labels show up before the tree and before the combo box.
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        order.push_back((short)GetDlgCtrlID(c));
    EXPECT_EQ(order, (std::vector<int>{-1, 800, -1, 808, 809, 801, 802, 807, 803, 804, 805, 806}));
    EXPECT_TRUE(GetWindowLongW(g_mtree, GWL_STYLE) & TVS_CHECKBOXES);
    EXPECT_EQ(SendMessageW(g_mtree, TVM_GETBKCOLOR, 0, 0), (LRESULT)col_field);
    EXPECT_EQ(SendMessageW(g_mtree, TVM_GETTEXTCOLOR, 0, 0), (LRESULT)col_text);
    // The log's text limit is raised to at least 0x7FFFFFFE characters so long tool output is
    // kept.
    EXPECT_GE((DWORD)SendMessageW(g_mlog, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFEu);
    EXPECT_EQ((HFONT)SendMessageW(g_mnote, WM_GETFONT, 0, 0), g_smallfont);
    EXPECT_EQ((HFONT)SendMessageW(g_mlog, WM_GETFONT, 0, 0), g_smallfont);
    EXPECT_EQ((HFONT)SendMessageW(g_mapply, WM_GETFONT, 0, 0), g_font);

    // four buttons have tips in the main window's tooltip, gone again with the window
    EXPECT_EQ(SendMessageW(g_tip, TTM_GETTOOLCOUNT, 0, 0), tools + 4);
    struct tip_row {
        int id;
        const wchar_t *tip;
    } const k_tips[] = {
        {809, L"Marca los mods del perfil elegido (config\\perfiles). \u00abJuego original\u00bb los desactiva todos. "
              L"Despu\u00e9s pulsa Aplicar."},
        {803, L"Abre mods\\ (se crea si falta): pon all\u00ed archivos .pchtxt / .ips o la carpeta de un mod de "
              L"emulador."},
        {804, L"Vuelve a leer la carpeta de mods (los interruptores que cambiaste y no aplicaste se conservan)."},
        {805, L"Guarda los interruptores en config\\mods.ini y ejecuta scripts\\setup.py: el paso de mods parchea "
              L"main.elf y despu\u00e9s solo se traduce y compila de nuevo lo que cambi\u00f3, y se enlaza el juego "
              L"(cerca de un minuto)."},
        {806, nullptr},
    };
    for (const tip_row &t : k_tips) {
        wchar_t text[400] = L"";
        TOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        ti.hwnd = s.main;
        // Tools are looked up by owner window and control handle, as TTF_IDISHWND registers them;
        // Cerrar must have no tool.
        ti.uId = (UINT_PTR)GetDlgItem(w, t.id);
        ti.lpszText = text;
        BOOL has = (BOOL)SendMessageW(g_tip, TTM_GETTOOLINFOW, 0, (LPARAM)&ti);
        EXPECT_EQ(has != 0, t.tip != nullptr) << t.id;
        if (t.tip) {
            EXPECT_TRUE(ti.uFlags & TTF_IDISHWND);
            EXPECT_TRUE(ti.uFlags & TTF_SUBCLASS);
            SendMessageW(g_tip, TTM_GETTEXTW, 400, (LPARAM)&ti);
            EXPECT_EQ(std::wstring(text), t.tip) << t.id;
        }
    }
    // WM_CLOSE is sent, so by the time it returns the window, the entry list and the four tips are
    // already gone.
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(g_mwin);
    EXPECT_FALSE(g_mi);
    EXPECT_EQ(g_mn, 0);
    EXPECT_EQ(SendMessageW(g_tip, TTM_GETTOOLCOUNT, 0, 0), tools);
}

TEST(ModsWindow, NoteOfTheSelectedEntry)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    struct row {
        const char *key, *note;
    } const k_rows[] = {
        {"Arranque r\xc3\xa1pido",
         "Arranque r\xc3\xa1pido   (mod)\nArranca m\xc3\xa1s r\xc3\xa1pido y se salta la intro.  Por N\xc3\xba\xc3\xb1" "ez."},
        {"Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: Skip intro",
         "Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: Skip intro   (bloque, escrito bajo @disabled (apagado salvo que "
         "lo actives aqu\xc3\xad), 1 l\xc3\xadnea de parche)"},
        {"Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: #3",
         "Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: #3   (bloque, escrito bajo @enabled, 1 l\xc3\xadnea de parche)"},
        {"Texturas HD", "Texturas HD   (mod)\nSolo archivos RomFS (texturas, modelos, sonidos...): el juego los lee al "
                        "arrancar, sin recompilar."},
        {"Vac\xc3\xado",
         "Vac\xc3\xado   (mod)\nno contiene parches (.pchtxt, .ips) ni una carpeta romfs"},
    };
    for (const row &r : k_rows) {
        int i = find(r.key);
        ASSERT_GE(i, 0) << r.key;
        select(i);
        EXPECT_EQ(text_of(g_mnote), r.note);
    }
    // a re-read leaves nothing selected: the note shows the message again
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    EXPECT_EQ(text_of(g_mnote).substr(0, 6), "\xc2\xabRoto");
}

TEST(ModsWindow, ClickAndSpaceToggleThroughTheReread)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    int mod = find("Arranque r\xc3\xa1pido"), fast = find("Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: Fast Boot");
    ASSERT_GE(mod, 0);
    ASSERT_GE(fast, 0);
    // Unchecking the mod leaves each block's own switch as it was: a block's want is independent
    // of its mod's.
    click_box(mod);
    EXPECT_EQ(g_mi[mod].want, 0);
    EXPECT_EQ(g_mi[fast].want, 1);  // the block's own switch stays
    EXPECT_EQ(text_of(g_mstatus), "Cambiado. Aplicar guarda los interruptores y compila el juego con ellos.");
    click_box(fast);
    EXPECT_EQ(g_mi[fast].want, 0);
    EXPECT_EQ(g_mi[mod].want, 0);
    click_box(mod);
    // Both switches back on bring back the broken mod, and with it the error status instead of
    // "Cambiado".
    click_box(fast);
    EXPECT_EQ(g_mi[mod].want, 1);
    EXPECT_EQ(g_mi[fast].want, 1);
    EXPECT_EQ(text_of(g_mstatus),
              "Un mod activado no se puede usar (marcado con !): desact\xc3\xadvalo o qu\xc3\xadtalo.");

    int hd = find("Texturas HD");
    select(hd);
    // Space toggles the selected item; 'Z' and Return must leave it alone, and a second Space
    // turns it back on.
    key(VK_SPACE);
    EXPECT_EQ(g_mi[hd].want, 0);
    EXPECT_EQ(text_of(g_mstatus), "Cambiado. Aplicar lo guarda: los archivos RomFS no necesitan recompilar (se leen "
                                  "al arrancar el juego).");
    key('Z');
    key(VK_RETURN);
    EXPECT_EQ(g_mi[hd].want, 0);
    key(VK_SPACE);
    EXPECT_EQ(g_mi[hd].want, 1);
}

TEST(ModsWindow, ColoursOfTheItems)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    int arr = find("Arranque r\xc3\xa1pido"), skip = find("Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: Skip intro"),
        fast = find("Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: Fast Boot"), bad = find("Roto/exefs/bad.pchtxt"),
        broken = find("Roto/exefs/bad.pchtxt :: Broken");
    // what NM_CUSTOMDRAW answers for an item
    auto draw = [&](int i, UINT state, COLORREF *text) {
        // A hand-built item prepaint for entry i, whose index travels in lItemlParam. The sentinel
        // colours reveal whether the handler wrote anything, and whenever it sets a text colour
        // the background must be col_field.
        NMTVCUSTOMDRAW cd = {};
        cd.nmcd.hdr.hwndFrom = g_mtree;
        cd.nmcd.hdr.idFrom = 800;
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.lItemlParam = i;
        cd.nmcd.uItemState = state;
        cd.clrText = RGB(1, 2, 3);
        cd.clrTextBk = RGB(4, 5, 6);
        LRESULT r = SendMessageW(g_mwin, WM_NOTIFY, 800, (LPARAM)&cd);
        *text = cd.clrText;
        if (cd.clrText != RGB(1, 2, 3)) {
            EXPECT_EQ(cd.clrTextBk, col_field);
        }
        return r;
    };
    COLORREF c;
    // The rules checked below, in order: a selected item or an index past the list keeps the
    // tree's colours; a block turned off in its file, or anything under a switched-off mod or
    // itself off, is grey; an item with its own warning is red; grey wins over red. Every item
    // answer is CDRF_NEWFONT.
    EXPECT_EQ(draw(fast, 0, &c), CDRF_NEWFONT);
    EXPECT_EQ(c, col_text);
    draw(skip, 0, &c);
    EXPECT_EQ(c, col_grey);
    draw(bad, 0, &c);
    EXPECT_EQ(c, col_red);
    draw(broken, 0, &c);
    EXPECT_EQ(c, col_text);  // only its own warning makes an item red
    EXPECT_EQ(draw(bad, CDIS_SELECTED, &c), CDRF_NEWFONT);
    EXPECT_EQ(c, RGB(1, 2, 3));  // the selection keeps the tree's colours
    EXPECT_EQ(draw(g_mn, 0, &c), CDRF_NEWFONT);
    EXPECT_EQ(c, RGB(1, 2, 3));
    g_mi[arr].want = 0;
    draw(fast, 0, &c);
    EXPECT_EQ(c, col_grey);  // under a switched-off mod
    g_mi[bad].want = 0;
    draw(bad, 0, &c);
    EXPECT_EQ(c, col_grey);  // grey before red

    NMTVCUSTOMDRAW cd = {};
    cd.nmcd.hdr.hwndFrom = g_mtree;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The control's prepaint asks for per-item calls; item postpaint gets 0.
    EXPECT_EQ(SendMessageW(g_mwin, WM_NOTIFY, 800, (LPARAM)&cd), CDRF_NOTIFYITEMDRAW);
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    EXPECT_EQ(SendMessageW(g_mwin, WM_NOTIFY, 800, (LPARAM)&cd), 0);
}

TEST(ModsWindow, RereadKeepsUnsavedSwitches)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    // Turns Arranque off without applying.
    click_box(find("Arranque r\xc3\xa1pido"));
    // the tool now reports Mezcla off: an entry the user did not touch follows it
    p.write(L"config\\mods.ini", "[mods]\nMezcla = off\nArranque r\xc3\xa1pido = on\n");
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    int arr = find("Arranque r\xc3\xa1pido"), mez = find("Mezcla");
    // After the re-read the user's unsaved off wins over the file's on, while built follows the
    // tool. Mezcla, which was not touched, follows the file: off in both fields.
    EXPECT_EQ(g_mi[arr].want, 0);
    EXPECT_EQ(g_mi[arr].built, 1);
    EXPECT_EQ(g_mi[mez].want, 0);
    EXPECT_EQ(g_mi[mez].built, 0);
    EXPECT_EQ(tree_text().substr(0, 4), "[ ] ");
    EXPECT_EQ(text_of(g_mstatus), "Cambiado. Aplicar guarda los interruptores y compila el juego con ellos.");

    // a failed tree command drops the list and its unsaved switches
    p.script(L"pchtxt.py", "err boom\nexit 3\n");
    // A failing tool empties the list, so the unsaved switch is lost: the next good read lists
    // Arranque on again.
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    EXPECT_EQ(g_mn, 0);
    EXPECT_EQ(tree_text(), "");
    EXPECT_EQ(text_of(g_mnote),
              "scripts\\pchtxt.py tree fall\xc3\xb3: ejec\xc3\xbatalo en una consola para ver por qu\xc3\xa9.");
    EXPECT_EQ(text_of(g_mstatus), "El juego est\xc3\xa1 compilado sin mods de c\xc3\xb3" "digo.");
    p.script(L"pchtxt.py", "");
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    EXPECT_EQ(g_mi[find("Arranque r\xc3\xa1pido")].want, 1);
}

TEST(ModsWindow, EmptyFolderAndNoPython)
{
    fixture::project p;
    p.install_python();
    session s(p);
    ASSERT_TRUE(open_mods());
    std::string empty = "No hay mods en " + utf8(p.at(L"mods")) +
                        ". Copia all\xc3\xad tal cual la carpeta de un mod de emulador (parches de c\xc3\xb3" "digo "
                        "exefs\\, archivos romfs\\) y pulsa Actualizar.";
    EXPECT_EQ(text_of(g_mnote), empty);
    EXPECT_EQ(text_of(g_mstatus), "El juego est\xc3\xa1 compilado sin mods de c\xc3\xb3" "digo.");
    // the game was built with other mods
    p.write(L"build\\setup_state.json", "{\n  \"mods\": \"code-1-00112233\"\n}\n");
    // A build state with a mods signature that differs from the current mods turns the status to
    // "other mods" and enables Aplicar.
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    EXPECT_EQ(text_of(g_mstatus), "El juego se compil\xc3\xb3 con otros mods distintos: pulsa Aplicar.");
    EXPECT_TRUE(drv::enabled(g_mapply));
    DestroyWindow(g_mwin);

    size_t runs = p.records(L"python").size();
    p.sample_mods();
    // Clearing the interpreter path means the list is never read: the tool does not run, the note
    // stays the empty-folder text even though sample mods now exist, and Aplicar is disabled.
    g_python[0] = 0;
    ASSERT_TRUE(open_mods());
    EXPECT_EQ(g_mn, 0);
    EXPECT_EQ(p.records(L"python").size(), runs);  // no tool ran
    EXPECT_EQ(text_of(g_mnote), empty);
    EXPECT_EQ(text_of(g_mstatus),
              "No se encontr\xc3\xb3 Python: la lista de mods y la recompilaci\xc3\xb3n lo necesitan.");
    EXPECT_FALSE(drv::enabled(g_mapply));
}

TEST(ModsWindow, ToolCommandLine)
{
    fixture::project p;
    std::wstring py = p.install_python();
    session s(p);
    ASSERT_TRUE(open_mods());
    std::wstring tail = L" -I " + fixture::quote(p.at(L"scripts\\pchtxt.py")) + L" tree " +
                        fixture::quote(p.at(L"mods"));
    std::wstring ini = L" " + fixture::quote(L"--ini=" + p.at(L"config\\mods.ini"));
    auto runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 1u);
    // Without the game's program its slot stays empty, which leaves two blanks before the --ini
    // argument.
    EXPECT_EQ(runs[0].cmdline, fixture::quote(py) + tail + L" " + ini);
    EXPECT_EQ(runs[0].cwd.substr(0, p.root.size()), p.root);
    p.write(L"targets\\exefs\\main", "program");
    // Once targets\exefs\main exists, the re-read passes its quoted path between the mods folder
    // and --ini.
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].cmdline, fixture::quote(py) + tail + L" " + fixture::quote(p.at(L"targets\\exefs\\main")) + ini);
}

// With the game's program present the tool's command line takes five times the root and 109
// more characters; its buffer holds 1039. One more character and the command would lose the end
// of its "--ini=" path: it is refused rather than run cut, and the window says the tool failed.
TEST(ModsWindow, ToolCommandTooLongIsNeverRun)
{
    struct row {
        size_t root;  // characters of the project root
        bool runs;
    } const k_rows[] = {{186, true}, {187, false}};
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.root);
        fixture::project base;
        // Picks the folder-name length so that base, a backslash and the name add up to exactly
        // r.root characters.
        size_t name = r.root - base.base.size() - 1;
        // If the base were already longer than r.root, the size_t subtraction would wrap to a huge
        // value; this check fails first.
        ASSERT_LT(name, r.root);
        fixture::project p(base.base + L"\\" + std::wstring(name, L'q'));
        ASSERT_EQ(p.root.size(), r.root);
        std::wstring py = p.install_python();
        p.sample_mods();
        p.write(L"targets\\exefs\\main", "program");
        session s(p);
        ASSERT_TRUE(open_mods());
        auto runs = p.records(L"python");
        if (r.runs) {
            ASSERT_EQ(runs.size(), 1u);
            // 5 * 186 + 109 = 1039, the full buffer; at 187 the command would need 1044
            // characters.
            EXPECT_EQ(runs[0].cmdline.size(), 1039u);
            EXPECT_EQ(runs[0].args.back(), L"--ini=" + p.at(L"config\\mods.ini"));
            EXPECT_GT(g_mn, 0);
            continue;
        }
        EXPECT_TRUE(runs.empty()) << "a cut command ran";
        EXPECT_EQ(g_mn, 0);
        EXPECT_EQ(text_of(g_mnote),
                  "scripts\\pchtxt.py tree fall\xc3\xb3: ejec\xc3\xbatalo en una consola para ver por qu\xc3\xa9.");
    }
}

TEST(ModsWindow, BuiltSignatureFromTheBuildState)
{
    fixture::project p;
    session s(p);
    struct row {
        const char *what;
        std::string json;
        const char *want;
    } const k_rows[] = {
        {"a value", "{\n  \"dump\": \"C:\\\\x\",\n  \"mods\": \"code-2-abc\"\n}\n", "code-2-abc"},
        {"an empty value", "{\"mods\": \"\"}", ""},
        {"a backslash stays", "{\"mods\": \"a\\\\b\\\"c\"}", "a\\\\b\\"},
        {"no key", "{\"dump\": \"x\"}", "none"},
        {"the key and value within the first 65,535 bytes", std::string(65535 - 11, ' ') + "\"mods\": \"in\"",
         "in"},
        {"the value cut at 65,535 bytes", std::string(65535 - 10, ' ') + "\"mods\": \"in\"", "i"},
        {"the key's last byte beyond them", std::string(65535 - 8, ' ') + "\"mods\": \"out\"", "none"},
    };
    for (const row &r : k_rows) {
        p.write(L"build\\setup_state.json", r.json);
        // Resetting before each row keeps a row that finds nothing from passing with the previous
        // row's value.
        strcpy(g_mbuilt, "none");
        read_built();
        // Only the first 65,535 bytes are searched. 65,524 blanks plus the 12-byte pair make
        // 65,536, so only the closing quote falls outside and the value is still "in"; one more
        // blank pushes "n" to byte 65,536, leaving "i". The backslash row shows that escapes are
        // kept as written and that a quote ends the value.
        EXPECT_STREQ(g_mbuilt, r.want) << r.what;
    }
    DeleteFileW(p.at(L"build\\setup_state.json").c_str());
    strcpy(g_mbuilt, "none");
    // With no build state file, the value stays "none".
    read_built();
    EXPECT_STREQ(g_mbuilt, "none");
}
