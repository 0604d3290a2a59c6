// The settings view as a user meets it: the real Tarnwick.exe in a built project, its two
// INI files read at start, saved by "Guardar" or on closing, and never lost.
#include "app.h"
#include "held.h"
#include "project.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t k_ask[] = L"Tarnwick";
const wchar_t k_msg[] = L"Olvenar Tarnwick";
const wchar_t k_missing[] =
    L"Falta un archivo de configuraci\u00f3n: el juego lo escribe, con comentarios, en su primer arranque.";

struct settings_app {
    fixture::project p;
    e2e::app a;

    bool start(const char *graphics, const char *controllers)
    {
        p.install_game();
        if (graphics)
            p.write(L"config\\graphics.ini", graphics);
        if (controllers)
            p.write(L"config\\controllers.ini", controllers);
        return a.start(p.root);
    }
    HWND ctl(int id) const { return GetDlgItem(a.main(), id); }
    std::wstring text(int id) const { return drv::text(ctl(id)); }

    // a list choice as the user makes it: the selection, then its notification to the window
    void choose(int id, int index) const
    {
        SendMessageW(ctl(id), CB_SETCURSEL, index, 0);
        SendMessageW(a.main(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)ctl(id));
    }
    void click(int id) const { drv::click(ctl(id)); }
    // a static of the window shows this text (the notes have no id of their own)
    bool has_static(const std::wstring &t) const
    {
        struct look {
            const std::wstring *want;
            bool found;
        } l = {&t, false};
        EnumChildWindows(
            a.main(),
            [](HWND c, LPARAM p) -> BOOL {
                look *l = (look *)p;
                l->found = l->found || drv::text(c) == *l->want;
                return !l->found;
            },
            (LPARAM)&l);
        return l.found;
    }
};

}  // namespace

TEST(SettingsApp, StoredTextsShowAndAreNotRewritten)
{
    const char *gfx = "; by hand\r\nrenderer = GL\r\nvsync = adaptive\r\nwidth = 99999\r\n";
    const char *pad = "[general]\r\nlayout = Label\r\n[device A]\r\nrumble = off\r\n";
    settings_app s;
    ASSERT_TRUE(s.start(gfx, pad));
    EXPECT_EQ(s.text(100), L"OpenGL (antiguo, solo NVIDIA)");
    EXPECT_EQ(s.text(105), L"Reloj del programa (60 Hz)");
    EXPECT_EQ(s.text(103), L"1280");
    EXPECT_EQ(s.text(112), L"Por letra impresa");
    EXPECT_EQ(s.text(207), L"");
    EXPECT_FALSE(drv::enabled(s.ctl(203)));
    EXPECT_FALSE(drv::enabled(s.ctl(105)));  // grey under OpenGL
    PostMessageW(s.a.main(), WM_CLOSE, 0, 0);  // nothing changed: no question
    EXPECT_TRUE(s.a.wait_exit(10000));
    EXPECT_EQ(s.a.exit_code(), 0u);
    EXPECT_EQ(s.p.read(L"config\\graphics.ini"), gfx);
    EXPECT_EQ(s.p.read(L"config\\controllers.ini"), pad);
}

TEST(SettingsApp, MissingFileIsToldAtStart)
{
    settings_app s;
    ASSERT_TRUE(s.start("width = 1600\r\n", nullptr));
    EXPECT_EQ(s.text(207), k_missing);
    EXPECT_EQ(s.text(103), L"1600");
    EXPECT_FALSE(s.p.exists(L"config\\controllers.ini"));
}

TEST(SettingsApp, GuardarWritesOnlyTheChange)
{
    settings_app s;
    ASSERT_TRUE(s.start("; mine\r\nwidth = 1600\r\n\r\n", "[general]\r\nrumble = on\r\n"));
    s.choose(102, 1);
    EXPECT_FALSE(drv::enabled(s.ctl(103)));
    EXPECT_EQ(s.text(207), L"Cambios sin guardar (Jugar los guarda antes).");
    s.click(203);
    EXPECT_TRUE(drv::wait_until([&] { return s.text(207).rfind(L"Guardado", 0) == 0; }, 5000));
    EXPECT_EQ(s.text(207), L"Guardado: 1 ajuste(s) gr\u00e1ficos y 0 de mando.");
    EXPECT_EQ(s.p.read(L"config\\graphics.ini"), "; mine\r\nwidth = 1600\r\nwindow = borderless\r\n\r\n");
    EXPECT_EQ(s.p.read(L"config\\controllers.ini"), "[general]\r\nrumble = on\r\n");
    EXPECT_FALSE(drv::enabled(s.ctl(203)));
}

// Escape and closing ask about a change; Cancel keeps the window, No closes without saving,
// Yes saves and closes.
TEST(SettingsApp, ClosingWithAChangeAsks)
{
    struct row {
        int button;
        bool closes;
        const char *controllers_after;
    } const k_rows[] = {
        {IDCANCEL, false, "[general]\r\nrumble = on\r\n"},
        {IDNO, true, "[general]\r\nrumble = on\r\n"},
        {IDYES, true, "[general]\r\nrumble = off\r\n"},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.button);
        settings_app s;
        ASSERT_TRUE(s.start("", "[general]\r\nrumble = on\r\n"));
        s.click(115);
        EXPECT_TRUE(drv::wait_until([&] { return s.text(315) == L"No"; }, 5000));
        PostMessageW(s.ctl(205), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        EXPECT_EQ(s.a.answer(k_ask, r.button), L"\u00bfGuardar los ajustes cambiados?");
        EXPECT_EQ(s.a.wait_exit(r.closes ? 10000 : 1000), r.closes);
        EXPECT_EQ(s.p.read(L"config\\controllers.ini"), r.controllers_after);
        if (!r.closes) {
            EXPECT_EQ(s.text(315), L"No");
        }
    }
}

// A settings file that another program holds open cannot be read: the launcher says so in
// the graphics note and shows the defaults, and a save refuses the file with the same words
// instead of replacing it with the changed keys alone. The holder lets go as the save would
// replace the file, so only the refusal keeps it.
TEST(SettingsApp, FileHeldByAnotherProgramIsNeverReplaced)
{
    const char *gfx = "; tuned by hand\r\nvsync = off\r\nwidth = 1600\r\nheight = 900\r\n";
    const std::wstring told = L"No se puede leer graphics.ini: no se sobrescribir\u00e1 hasta que se pueda leer.";
    settings_app s;
    s.p.write(L"config\\graphics.ini", gfx);
    fixture::held_file held(s.p.at(L"config\\graphics.ini"));
    ASSERT_TRUE(held.held());
    ASSERT_TRUE(s.start(nullptr, "[general]\r\n"));
    EXPECT_TRUE(s.has_static(told));
    EXPECT_EQ(s.text(207), L"");
    EXPECT_EQ(s.text(103), L"1280");
    s.choose(105, 3);
    EXPECT_TRUE(s.has_static(told));
    s.click(203);
    EXPECT_EQ(s.a.answer(k_msg, IDOK), L"No se puede leer " + s.p.at(L"config\\graphics.ini") +
                                         L": no se sobrescribir\u00e1 hasta que se pueda leer.");
    EXPECT_FALSE(held.let_go_for_a_save());
    held.let_go();
    EXPECT_EQ(s.p.read(L"config\\graphics.ini"), gfx);
    EXPECT_TRUE(drv::enabled(s.ctl(203)));  // the change is still there to save later
}
