// The keys window in-process: capture through the launcher's own message loop, loading
// the [keyboard] section and writing back only what changed.
#include "gui_toolframe.h"
#include "held.h"

#include <memory>
#include <string>

using namespace tools_test;

static const wchar_t k_ini[] = L"config\\controllers.ini";
// The note shown when no slot waits and no move or restore has just been reported.
static const wchar_t k_hint[] =
    L"Haz clic en una casilla y pulsa una tecla o un bot\u00f3n del rat\u00f3n. Supr borra la casilla.";

class Keys : public tool_test {
protected:
    // Same 50 ms pump as the HDR window; null means the window did not open.
    HWND open()
    {
        keys_window();
        drv::pump_for(50, loop_msg);
        return g_kwin;
    }
    // Binding slots are child controls 600 + s. Consecutive pairs belong to one action, such as 0
    // and 1 for LSTICK_UP or 8 and 9 for X.
    static HWND slot(int s) { return GetDlgItem(g_kwin, 600 + s); }
    static std::wstring shown(int s) { return drv::text(slot(s)); }
    static std::wstring note() { return drv::child_text(g_kwin, 707); }
    static void click(int id) { SendMessageW(GetDlgItem(g_kwin, id), BM_CLICK, 0, 0); }

    // Starts the capture of a slot the way a click does, then hands the press to the loop.
    static void capture(int s)
    {
        // BM_CLICK starts the wait and sets g_kcap to the slot index. ASSERT_EQ in a void helper
        // returns only from the helper, so callers carry on after a failed start.
        click(600 + s);
        ASSERT_EQ(g_kcap, s);
    }
    static bool press(int s, UINT msg, WPARAM wp, LPARAM lp)
    {
        capture(s);
        // Posted so the press reaches the slot through the launcher's loop. The wait ends when
        // g_kcap drops below 0, and false means capture was still on after 3000 ms.
        PostMessageW(slot(s), msg, wp, lp);
        return drv::pump_until([] { return g_kcap < 0; }, 3000, loop_msg);
    }
    static bool key(int s, unsigned vk, unsigned scan)
    {
        // Repeat count 1 in the low word and the scan code in bits 16 to 23, the layout the
        // keyboard sends.
        return press(s, WM_KEYDOWN, vk, 1 | (scan << 16));
    }

    std::string file() const { return proj->read(k_ini); }
};

TEST_F(Keys, EveryKindOfPressIsCapturedThroughTheMessageLoop)
{
    // Left and right modifiers share a virtual key and differ only in the lParam: in the scan code
    // in bits 16 to 23 for the Shifts, or in the extended-key flag in bit 24 for right Alt and
    // right Ctrl. A key with no name is shown as its virtual-key code in hex, and Delete clears
    // the slot to "-".
    struct row {
        const char *what;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        const wchar_t *shown;
    } const k_rows[] = {
        {"right Alt", WM_SYSKEYDOWN, VK_MENU, 0x21380001, L"Alt der."},
        {"left Alt", WM_SYSKEYDOWN, VK_MENU, 0x20380001, L"Alt izq."},
        {"left Shift", WM_KEYDOWN, VK_SHIFT, 0x002A0001, L"May\u00fas izq."},
        {"right Shift", WM_KEYDOWN, VK_SHIFT, 0x00360001, L"May\u00fas der."},
        {"left Ctrl", WM_KEYDOWN, VK_CONTROL, 0x001D0001, L"Ctrl izq."},
        {"right Ctrl", WM_KEYDOWN, VK_CONTROL, 0x011D0001, L"Ctrl der."},
        {"Esc", WM_KEYDOWN, VK_ESCAPE, 0x00010001, L"Esc"},
        {"Tab", WM_KEYDOWN, VK_TAB, 0x000F0001, L"Tab"},
        {"Enter", WM_KEYDOWN, VK_RETURN, 0x001C0001, L"Intro"},
        {"Space", WM_KEYDOWN, VK_SPACE, 0x00390001, L"Espacio"},
        {"F12", WM_KEYDOWN, VK_F12, 0x00580001, L"F12"},
        {"F10", WM_SYSKEYDOWN, VK_F10, 0x00440001, L"F10"},
        {"keypad 5", WM_KEYDOWN, VK_NUMPAD5, 0x004C0001, L"Num 5"},
        {"0xBA", WM_KEYDOWN, VK_OEM_1, 0x00270001, L"0xBA"},
        {"left button", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4), L"Rat\u00f3n izquierdo"},
        {"right button", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4), L"Rat\u00f3n derecho"},
        {"middle button", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(4, 4), L"Rat\u00f3n central"},
        {"first extra button", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), MAKELPARAM(4, 4),
         L"Rat\u00f3n 4"},
        {"second extra button", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(4, 4),
         L"Rat\u00f3n 5"},
        {"Delete", WM_KEYDOWN, VK_DELETE, 0x01530001, L"-"},
    };
    // Every row reuses slot 47 and starts its own capture. The window stays open and the main
    // window stays disabled, which shows that Esc, Tab and Enter are bound instead of acting.
    ASSERT_TRUE(open());
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(press(47, r.msg, r.wp, r.lp));
        EXPECT_EQ(shown(47), r.shown);
        EXPECT_TRUE(g_kwin) << "a captured press works no control";
        EXPECT_FALSE(IsWindowEnabled(g_main));
    }
}

TEST_F(Keys, WaitingSlotIgnoresWhatIsNoPress)
{
    ASSERT_TRUE(open());
    capture(47);
    EXPECT_EQ(shown(47), L"pulsa una tecla...");
    EXPECT_EQ(note(), L"Pulsa una tecla o un bot\u00f3n del rat\u00f3n para esta casilla (Supr la borra).");
    // Mouse moves, double clicks, wheel turns, key releases and characters are not presses, so the
    // slot keeps waiting through them.
    const UINT k_not_presses[] = {WM_MOUSEMOVE, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK,
                                  WM_MOUSEWHEEL, WM_KEYUP, WM_CHAR, WM_SYSKEYUP, WM_RBUTTONUP, WM_LBUTTONUP};
    for (UINT m : k_not_presses)
        PostMessageW(slot(47), m, m == WM_MOUSEWHEEL ? MAKEWPARAM(0, WHEEL_DELTA) : 'Q', 0x00100001);
    // 300 ms lets every posted message be handled before g_kcap is checked.
    drv::pump_for(300, loop_msg);
    EXPECT_EQ(g_kcap, 47);
    EXPECT_EQ(shown(47), L"pulsa una tecla...");

    // A real press still ends the same wait.
    EXPECT_TRUE(key(47, 'Q', 0x10));
    EXPECT_EQ(shown(47), L"Q");
}

TEST_F(Keys, ABoundKeyMovesAndTheNoteNamesWhereFrom)
{
    ASSERT_TRUE(open());
    // Q is the default of slot 20, so it is cleared there and the note names that slot's action.
    EXPECT_TRUE(key(0, 'Q', 0x10));
    EXPECT_EQ(shown(0), L"Q");
    EXPECT_EQ(shown(20), L"-");
    EXPECT_EQ(note(), L"Q pasa aqu\u00ed desde Tessik Climax  (L).");

    EXPECT_TRUE(key(0, 'Q', 0x10));  // the slot that holds it already
    EXPECT_EQ(shown(0), L"Q");
    // Nothing moved, so the note returns to the hint.
    EXPECT_EQ(note(), k_hint);

    EXPECT_TRUE(key(1, 'Q', 0x10));  // to the same action's second slot
    EXPECT_EQ(shown(0), L"-");
    EXPECT_EQ(shown(1), L"Q");
    EXPECT_EQ(note(), L"Q pasa aqu\u00ed desde Avanzar.");
}

TEST_F(Keys, AClickOnAnotherControlIsBoundInsteadOfWorkingIt)
{
    ASSERT_TRUE(open());
    capture(47);
    for (int id : {630, 704}) {  // another slot, then "Guardar"
        HWND c = GetDlgItem(g_kwin, id);
        // Both down and up are posted, so a click that was not captured would work the control.
        PostMessageW(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageW(c, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        drv::pump_for(300, loop_msg);
        ASSERT_TRUE(g_kwin);
        // The mouse-down was bound to slot 47, ending the wait, instead of starting another slot's
        // capture or saving.
        EXPECT_EQ(g_kcap, -1) << id;
        EXPECT_EQ(shown(47), L"Rat\u00f3n izquierdo");
        // A new wait for the next control; the last one is still pending when the test ends.
        capture(47);
    }
    // Left mouse was slot 8's default, so binding it to slot 47 cleared slot 8.
    EXPECT_EQ(shown(8), L"-");
    // Neither click saved, so no file exists.
    EXPECT_FALSE(proj->exists(k_ini));
}

TEST_F(Keys, EscapeClosesWithoutSavingWhenNoSlotWaits)
{
    ASSERT_TRUE(open());
    EXPECT_TRUE(key(0, 'Q', 0x10));
    // Slot 0 no longer waits, so Escape closes the window as a cancel and the Q binding is never
    // written.
    PostMessageW(slot(0), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_TRUE(drv::pump_until([] { return !g_kwin; }, 3000, loop_msg));
    EXPECT_FALSE(proj->exists(k_ini));
    // Closing the keys window re-enables the main window.
    EXPECT_TRUE(IsWindowEnabled(g_main));
}

TEST_F(Keys, CloseBoxWorksWhileASlotWaits)
{
    ASSERT_TRUE(open());
    capture(3);
    watch();
    // The system close command ends the wait as well as the window, putting g_kcap back to -1.
    PostMessageW(g_kwin, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(drv::pump_until([] { return !g_kwin; }, 3000, loop_msg));
    EXPECT_EQ(g_kcap, -1);
    EXPECT_TRUE(back_to_main());
    EXPECT_FALSE(proj->exists(k_ini));
}

TEST_F(Keys, LoadingShowsTheFileOrTheDefaults)
{
    // Row 1 holds the built-in defaults, with sensitivity 1.0 at trackbar position 10, ten
    // positions per unit. Row 2 shows up to two comma-separated keys per action, an empty value or
    // none clearing a slot, names read case-insensitively, a ; comment ignored, "." shown as 0x2E,
    // and 2.25 shown as 2.3 at position 23. Later rows clamp sensitivity to the range 0.1 to 5.0,
    // and a value of 0, a negative one or text falls back to 1.0. Keys outside a [keyboard]
    // section, whose header matches case-insensitively, are ignored, and so is an unknown name.
    struct row {
        const char *file;
        std::initializer_list<std::pair<int, const wchar_t *>> slots;
        bool camera, invert;
        const wchar_t *sens;
        int pos;
    } const k_rows[] = {
        {nullptr,
         {{0, L"W"}, {1, L"-"}, {10, L"Rat\u00f3n derecho"}, {11, L"Intro"}, {36, L"Esc"}, {47, L"-"}},
         true, false, L"1.0", 10},
        {"[keyboard]\r\nX = MOUSE1, ENTER\r\nA =\r\nY = none, Q\r\nLSTICK_UP = w\r\nB = NUM5, F12\r\n"
         "ZR = 0xBA\r\nZL = .\r\nR = F1 ; jump\r\nmouse_sensitivity = 2.25\r\nmouse_camera = OFF\r\n"
         "mouse_invert_y = TRUE\r\n",
         {{8, L"Rat\u00f3n izquierdo"}, {9, L"Intro"}, {10, L"-"}, {11, L"-"}, {14, L"-"}, {15, L"Q"},
          {0, L"W"}, {12, L"Num 5"}, {13, L"F12"}, {16, L"0xBA"}, {18, L"0x2E"}, {22, L"F1"}},
         false, false, L"2.3", 23},
        {"[keyboard]\nmouse_sensitivity = 9.9\nmouse_camera = false\nmouse_invert_y = 1\n", {}, true, true,
         L"5.0", 50},
        {"[keyboard]\nmouse_sensitivity = 0.04\n", {}, true, false, L"0.1", 1},
        {"[keyboard]\nmouse_sensitivity = 0\n", {}, true, false, L"1.0", 10},
        {"[keyboard]\nmouse_sensitivity = -3\n", {}, true, false, L"1.0", 10},
        {"[keyboard]\nmouse_sensitivity = abc\n", {}, true, false, L"1.0", 10},
        {"[general]\nX = F1\nmouse_camera = off\n[Keyboard]\nA = F2, bogus\n",
         {{8, L"Rat\u00f3n izquierdo"}, {10, L"F2"}, {11, L"-"}}, true, false, L"1.0", 10},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.file ? r.file : "no file");
        if (r.file)
            proj->write(k_ini, r.file);
        ASSERT_TRUE(open());
        for (const auto &s : r.slots)
            EXPECT_EQ(shown(s.first), s.second) << "slot " << s.first;
        EXPECT_EQ(SendMessageW(GetDlgItem(g_kwin, 700), BM_GETCHECK, 0, 0) == BST_CHECKED, r.camera);
        EXPECT_EQ(SendMessageW(GetDlgItem(g_kwin, 702), BM_GETCHECK, 0, 0) == BST_CHECKED, r.invert);
        EXPECT_EQ(drv::child_text(g_kwin, 706), r.sens);
        EXPECT_EQ(SendMessageW(GetDlgItem(g_kwin, 701), TBM_GETPOS, 0, 0), r.pos);
        EXPECT_EQ(note(), k_hint);
        // Each row needs a fresh window, so this one is destroyed before the next file is written.
        DestroyWindow(g_kwin);
    }
}

// A byte-order mark before [keyboard] is no part of the header, and a save keeps it.
TEST_F(Keys, ByteOrderMarkIsKept)
{
    proj->write(k_ini, "\xEF\xBB\xBF[keyboard]\r\nX = F1\r\n");
    ASSERT_TRUE(open());
    EXPECT_EQ(shown(8), L"F1");
    EXPECT_TRUE(key(8, 'K', 0x25));
    click(704);
    EXPECT_FALSE(g_kwin);
    // Only the X line is rewritten; the byte-order mark and CRLF endings stay.
    EXPECT_EQ(file(), "\xEF\xBB\xBF[keyboard]\r\nX = K\r\n");
}

TEST_F(Keys, SavingWritesOnlyWhatChanged)
{
    proj->write(k_ini, "; bindings\r\n[keyboard]\r\nLSTICK_UP = w\r\nX = MOUSE1, ENTER\r\nA = MOUSE2 ; kick\r\n"
                       "ZL = .\r\nmouse_sensitivity = 9.9\r\n\r\n[general]\r\nrumble = on\r\n");
    ASSERT_TRUE(open());
    EXPECT_TRUE(key(1, VK_NUMPAD5, 0x4C));  // LSTICK_UP: w, then keypad 5
    EXPECT_TRUE(key(8, VK_DELETE, 0x53));   // X: both slots cleared
    EXPECT_TRUE(key(9, VK_DELETE, 0x53));
    EXPECT_TRUE(key(11, 'Q', 0x10));        // A: Q, taken from L
    EXPECT_TRUE(key(22, VK_DELETE, 0x53));  // R: only the second slot
    EXPECT_TRUE(key(23, 'T', 0x14));
    // Called before the save so that back_to_main() can be checked after the window closes.
    watch();
    click(704);
    EXPECT_FALSE(g_kwin);
    // Unchanged lines stay byte-for-byte, "ZL = ." included. Changed lines are rewritten in
    // canonical form, w as W and an empty pair as none, with the ; comment kept after the new
    // value. The loaded 9.9 was clamped, so it is written as 5.0. L, emptied when Q moved, and R
    // are appended at the end of [keyboard], before the blank line that precedes [general].
    EXPECT_EQ(file(), "; bindings\r\n[keyboard]\r\nLSTICK_UP = W, NUM5\r\nX = none\r\nA = MOUSE2, Q ; kick\r\n"
                      "ZL = .\r\nmouse_sensitivity = 5.0\r\nL = none\r\nR = none, T\r\n\r\n[general]\r\n"
                      "rumble = on\r\n");
    // Six settings: LSTICK_UP, X, A, mouse_sensitivity, L and R.
    EXPECT_EQ(drv::text(g_status), L"Teclado y rat\u00f3n: 6 ajuste(s) guardados.");
    EXPECT_TRUE(back_to_main());

    ASSERT_TRUE(open());  // what was written reads back
    EXPECT_EQ(shown(1), L"Num 5");
    EXPECT_EQ(shown(22), L"-");
    EXPECT_EQ(shown(23), L"T");
}

TEST_F(Keys, NothingChangedWritesNothing)
{
    ASSERT_TRUE(open());
    // With no file and no change, the save creates nothing but still reports 0.
    click(704);
    EXPECT_FALSE(g_kwin);
    EXPECT_FALSE(proj->exists(k_ini));
    EXPECT_EQ(drv::text(g_status), L"Teclado y rat\u00f3n: 0 ajuste(s) guardados.");

    // read values beyond the controls' range are still written back as shown
    proj->write(k_ini, "[keyboard]\nmouse_sensitivity = 0.04\n");
    ASSERT_TRUE(open());
    click(704);
    // The value clamped at load differs from the stored one, so it is written back as shown.
    EXPECT_EQ(file(), "[keyboard]\nmouse_sensitivity = 0.1\n");
}

TEST_F(Keys, MouseSettingsAreWrittenWhenChanged)
{
    ASSERT_TRUE(open());
    click(700);
    click(702);
    HWND bar = GetDlgItem(g_kwin, 701);
    SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 0);  // the trackbar moves and tells its parent
    EXPECT_EQ(drv::child_text(g_kwin, 706), L"1.1");
    click(704);
    // A file made from nothing gets a [keyboard] header, CRLF endings and the three mouse keys in
    // this order.
    EXPECT_EQ(file(), "[keyboard]\r\nmouse_camera = off\r\nmouse_invert_y = on\r\nmouse_sensitivity = 1.1\r\n");
    EXPECT_EQ(drv::text(g_status), L"Teclado y rat\u00f3n: 3 ajuste(s) guardados.");
}

TEST_F(Keys, DefaultsThenCancelOrSave)
{
    const char *k_file = "[keyboard]\nX = F1\nmouse_camera = off\nmouse_sensitivity = 1\n";
    proj->write(k_ini, k_file);
    ASSERT_TRUE(open());
    // Defaults change only the controls and the note, so the cancel that follows leaves the file
    // as it was.
    click(703);
    EXPECT_EQ(shown(8), L"Rat\u00f3n izquierdo");
    EXPECT_EQ(note(), L"Valores predeterminados restaurados: Guardar los conserva.");
    click(705);
    EXPECT_FALSE(g_kwin);
    EXPECT_EQ(file(), k_file);

    ASSERT_TRUE(open());
    click(703);
    // X and mouse_camera differ from the file and are written. mouse_sensitivity 1 equals the
    // default 1.0, so it keeps its text; the count is 2 and the LF endings stay.
    click(704);
    EXPECT_EQ(file(), "[keyboard]\nX = MOUSE1\nmouse_camera = on\nmouse_sensitivity = 1\n");
    EXPECT_EQ(drv::text(g_status), L"Teclado y rat\u00f3n: 2 ajuste(s) guardados.");
}

TEST_F(Keys, SavingWhileTheGameRunsLeavesTheStatusAlone)
{
    HANDLE game = CreateEventW(0, TRUE, FALSE, 0);  // never signalled: the game keeps running
    g_proc = game;
    // Text the save must leave alone while g_proc is set.
    SetWindowTextW(g_status, L"El juego est\u00e1 en marcha.");
    ASSERT_TRUE(open());
    EXPECT_TRUE(key(0, 'Z', 0x2C));
    click(704);
    // g_proc is cleared before the handle is closed, so the launcher never holds a closed handle.
    g_proc = 0;
    CloseHandle(game);
    EXPECT_EQ(file(), "[keyboard]\r\nLSTICK_UP = Z\r\n");
    EXPECT_EQ(drv::text(g_status), L"El juego est\u00e1 en marcha.");
}

TEST_F(Keys, AFileThatCannotBeWrittenKeepsTheWindowOpen)
{
    proj->write(k_ini, "[keyboard]\r\nX = F1\r\n");
    fixture::folder_make(proj->at(L"config\\controllers.ini.tmp"));  // the temporary file cannot be made
    ASSERT_TRUE(open());
    EXPECT_TRUE(key(8, 'K', 0x25));
    {
        // Answers the launcher's message box with OK while recording its text, which names the
        // file by its full path.
        drv::msgbox_answer box(TITLE_MSG, IDOK);
        click(704);
        EXPECT_TRUE(box.wait());
        EXPECT_EQ(box.message(), L"No se pudo escribir " + proj->at(k_ini) + L".");
    }
    // After the failure the window and the new binding survive, and the file is unchanged.
    ASSERT_TRUE(g_kwin);
    EXPECT_EQ(shown(8), L"K");
    EXPECT_EQ(file(), "[keyboard]\r\nX = F1\r\n");

    fixture::tree_remove(proj->at(L"config\\controllers.ini.tmp"));
    click(704);  // pressed again, it works
    EXPECT_FALSE(g_kwin);
    EXPECT_EQ(file(), "[keyboard]\r\nX = K\r\n");
}

// An opening that could not read the file shows the default bindings, and a key taken from one of
// them says nothing of the file: the first "Guardar" after the file reads again writes nothing
// but shows the file, and only the next one saves.
TEST_F(Keys, AnOpeningThatCouldNotReadShowsTheFileBeforeAnySave)
{
    const std::string k_file = "[keyboard]\r\nLSTICK_UP = UP\r\nRSTICK_UP = W\r\nY = E\r\nmouse_camera = off\r\n"
                               "mouse_sensitivity = 2.0\r\n";
    proj->write(k_ini, k_file);
    {
        // While held, reading fails and the default bindings are shown, so slot 0 has W.
        fixture::held_file held(proj->at(k_ini));
        ASSERT_TRUE(held.held());
        ASSERT_TRUE(open());
        EXPECT_EQ(shown(0), L"W");
    }
    EXPECT_TRUE(key(14, 'W', 0x11));  // Y takes W from the default of LSTICK_UP
    EXPECT_EQ(note(), L"W pasa aqu\u00ed desde Avanzar.");
    click(704);
    // The save rereads the readable file, loads it into the controls and writes nothing, which
    // drops the W move.
    EXPECT_EQ(file(), k_file);
    ASSERT_TRUE(g_kwin);
    EXPECT_EQ(note(), L"Ya se puede leer controllers.ini y se muestran sus valores; no se ha guardado nada.");
    // The file's values replace the defaults: LSTICK_UP is the Up arrow, W sits on RSTICK_UP in
    // slot 24, Y shows E, the mouse camera is off and sensitivity is 2.0.
    EXPECT_EQ(shown(0), L"Flecha arriba");
    EXPECT_EQ(shown(24), L"W");
    EXPECT_EQ(shown(14), L"E");
    EXPECT_EQ(SendMessageW(GetDlgItem(g_kwin, 700), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(drv::child_text(g_kwin, 706), L"2.0");

    // Now a change is saved, and only the Y line is rewritten.
    EXPECT_TRUE(key(14, 'K', 0x25));
    click(704);
    EXPECT_FALSE(g_kwin);
    EXPECT_EQ(file(), "[keyboard]\r\nLSTICK_UP = UP\r\nRSTICK_UP = W\r\nY = K\r\nmouse_camera = off\r\n"
                      "mouse_sensitivity = 2.0\r\n");
}

// Told when the window opens, and refused with the same words when saved. The holder of the
// locked file lets go as a save would replace it, so only the refusal keeps the file.
TEST_F(Keys, AFileThatDoesNotLoadIsNeverReplaced)
{
    const std::wstring told = L"No se puede leer controllers.ini: no se sobrescribir\u00e1 hasta que se pueda leer.";
    // Thirty-two bytes of UTF-16 little-endian text that begin with its byte-order mark.
    const std::string k_utf16("\xff\xfe[\0k\0e\0y\0b\0o\0a\0r\0d\0]\0\r\0\n\0X\0 \0=\0 \0F\0""1\0\r\0\n\0", 32);
    struct row {
        const char *what;
        bool lock;
    } const k_rows[] = {{"UTF-16 text", false}, {"locked by another program", true}};
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        proj->write(k_ini, r.lock ? std::string("[keyboard]\r\nX = F1\r\n") : k_utf16);
        std::string before = file();
        // Only the locking row holds the file; the UTF-16 row leaves the pointer null.
        std::unique_ptr<fixture::held_file> held(r.lock ? new fixture::held_file(proj->at(k_ini)) : nullptr);
        ASSERT_TRUE(!held || held->held());
        ASSERT_TRUE(open());
        // Either way the window treats the file as holding no values, so slot 8 shows its default.
        EXPECT_EQ(shown(8), L"Rat\u00f3n izquierdo") << "read as no values";
        EXPECT_EQ(note(), told);
        EXPECT_TRUE(key(8, 'K', 0x25));
        {
            drv::msgbox_answer box(TITLE_MSG, IDOK);
            click(704);
            EXPECT_TRUE(box.wait());
            // The refusal names the file by its full path, unlike the note.
            EXPECT_EQ(box.message(), L"No se puede leer " + proj->at(k_ini) +
                                         L": no se sobrescribir\u00e1 hasta que se pueda leer.");
        }
        EXPECT_TRUE(g_kwin);
        if (held) {
            // Checked before let_go(), so the file compared below has been released by its holder.
            EXPECT_FALSE(held->let_go_for_a_save());
            held->let_go();
        }
        EXPECT_EQ(file(), before);
        // The refused save left the window open, so it is destroyed here before the next row.
        DestroyWindow(g_kwin);
    }
}
