// Start-up as a user meets it: the real Tarnwick.exe in a project folder.
#include "app.h"
#include "project.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t k_build_title[] = L"Olvenar Tarnwick";
const wchar_t k_settings_title[] = L"Olvenar \u00b7 Quillmere 2 Recomp";

void close_and_wait(e2e::app &a)
{
    PostMessageW(a.main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(a.wait_exit(10000));
    EXPECT_EQ(a.exit_code(), 0u);
}

// The deepest project root the launcher takes: the longest path it forms below the root,
// build\saves\after-prologue\save (31 characters), must still fit MAX_PATH with the
// backslash before it and the NUL after it.
const size_t k_deepest = MAX_PATH - 1 - 31 - 1;

// A root of exactly length characters: folders of a user's names below base.
std::wstring deep_root(const std::wstring &base, size_t length)
{
    static const std::wstring k_name = L"Partidas de Jos\u00e9 guardadas en la carpeta de siempre ";
    std::wstring root = base;
    while (root.size() < length) {
        size_t left = length - root.size() - 1;
        // the last folder takes what is left, which the name must be long enough to fill
        std::wstring folder = k_name.substr(0, left > k_name.size() ? 40 : left);
        if (folder.back() == L' ')
            folder.back() = L'x';  // no folder name ends in a blank
        root += L"\\" + folder;
    }
    return root;
}

const wchar_t k_too_long[] =
    L"La ruta de la carpeta de Tarnwick es demasiado larga: mu\u00e9vela a una ruta m\u00e1s corta.";

}  // namespace

TEST(Startup, ViewChoiceFollowsTheProjectFolder)
{
    enum outputs { none, all, no_dll };
    struct row {
        const char *what;
        bool script;
        outputs built;
        const wchar_t *subdir;  // where the program lies below the root, or null
        const wchar_t *args;
        const wchar_t *title;
        const wchar_t *folder = nullptr;  // the root's own name, when not the usual one
    } const k_rows[] = {
        {"not built yet", true, none, nullptr, L"", k_build_title},
        {"built", true, all, nullptr, L"", k_settings_title},
        {"built, --build", true, all, nullptr, L"--build", k_build_title},
        {"flag in capitals does not count", true, all, nullptr, L"--BUILD", k_settings_title},
        {"flag inside a longer word counts", true, all, nullptr, L"x--buildy", k_build_title},
        {"game.dll missing", true, no_dll, nullptr, L"", k_build_title},
        {"no build script: settings whatever is missing", false, none, nullptr, L"--build", k_settings_title},
        {"program one folder down takes the parent as root", true, all, L"bin", L"--build", k_build_title},
        {"parent root, built", true, all, L"bin", L"", k_settings_title},
        {"the flag in the folder's name is no argument", true, all, nullptr, L"", k_settings_title,
         L"Quillmere--build2"},
        {"the flag as an argument in such a folder", true, all, nullptr, L"--build", k_build_title,
         L"Quillmere--build2"},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        fixture::project base;
        // A root of another name lies in the usual one's folder, and goes with it.
        std::unique_ptr<fixture::project> named;
        if (r.folder)
            named.reset(new fixture::project(base.base + L"\\" + r.folder));
        const fixture::project &p = named ? *named : base;
        if (!r.script)
            DeleteFileW(p.at(L"scripts\\setup.py").c_str());
        if (r.built != none)
            p.install_game();
        if (r.built == no_dll)
            DeleteFileW(p.at(L"build\\game.dll").c_str());
        e2e::app a;
        ASSERT_TRUE(a.start(r.subdir ? p.at(r.subdir) : p.root, r.args));
        EXPECT_EQ(drv::text(a.main()), r.title);
        close_and_wait(a);
    }
}

TEST(Startup, LayoutDpiOverrideAndFit)
{
    RECT wa;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    struct row {
        const wchar_t *value;  // null: unset
        int dpi;               // 0: lowered to fit the work area
    } const k_rows[] = {
        {nullptr, 96}, {L"120", 120}, {L"47", 96}, {L"961", 96}, {L"abc", 96}, {L"", 96},
        {L"100px", 100}, {L"144", 0}, {L"960", 0}, {L"48", 48},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.value ? r.value : L"(unset)");
        fixture::project p;
        p.install_game();
        e2e::app a;
        ASSERT_TRUE(a.start(p.root, L"", {{L"TARNWICK_LAUNCHER_DPI", r.value}}));
        SIZE c = drv::client_size(a.main());
        RECT wr;
        GetWindowRect(a.main(), &wr);
        if (r.dpi) {
            EXPECT_EQ(c.cx, MulDiv(780, r.dpi, 96));
            EXPECT_EQ(c.cy, MulDiv(756, r.dpi, 96));
        } else {
            // Too large for the screen: lowered until the window fits, about 8 pixels to spare
            // on each side (the fit rounds to the nearest DPI).
            EXPECT_LT(c.cy, 756 * 144 / 96);
            EXPECT_LE((wr.bottom - wr.top) + 16, (wa.bottom - wa.top) + 2);
            EXPECT_GE(c.cx, 780 * 48 / 96);
        }
        // Centred in the work area.
        EXPECT_EQ(wr.left, wa.left + ((wa.right - wa.left) - (wr.right - wr.left)) / 2);
        EXPECT_EQ(wr.top, wa.top + ((wa.bottom - wa.top) - (wr.bottom - wr.top)) / 2);
        close_and_wait(a);
    }
}

TEST(Startup, FixedSizeWindowWithMinimiseBoxOnly)
{
    fixture::project p;
    p.install_game();
    e2e::app a;
    ASSERT_TRUE(a.start(p.root));
    LONG style = GetWindowLongW(a.main(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_TRUE(GetWindowLongW(a.main(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    close_and_wait(a);
}

TEST(Startup, EscapeClosesLikeCerrar)
{
    fixture::project p;
    p.install_game();
    e2e::app a;
    ASSERT_TRUE(a.start(p.root));
    PostMessageW(a.main(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_TRUE(a.wait_exit(10000));
    EXPECT_EQ(a.exit_code(), 0u);
}

// The interpreter the launcher settles on at start-up: the packaged one, else the first
// "python.exe" on the search path, never the store's alias. The build view says when there is
// none; the problem report shows which one runs the project's scripts.
TEST(Startup, PythonSearchAsTheProgramStarts)
{
    struct row {
        const char *what;
        bool packaged;
        const wchar_t *path_dir;  // a folder below the test's base put first on PATH, or null
        bool found;
    } const k_rows[] = {
        {"packaged first, even with another on the path", true, L"Otro Python", true},
        {"the search path", false, L"Otro Python", true},
        {"the store's alias is refused", false, L"WindowsApps", false},
    };
    wchar_t path[4096];
    DWORD n = GetEnvironmentVariableW(L"PATH", path, 4096);
    ASSERT_TRUE(n > 0 && n < 4096);
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        fixture::project p;
        std::wstring expected = p.at(L"deps\\python\\python.exe");
        if (r.packaged)
            p.install_python();
        std::wstring dir = p.base + L"\\" + r.path_dir;
        fixture::folder_make(dir);
        CopyFileW(fixture::standin_python().c_str(), (dir + L"\\python.exe").c_str(), FALSE);
        if (!r.packaged)
            expected = dir + L"\\python.exe";
        std::wstring search = dir + L";" + path;
        e2e::app a;
        ASSERT_TRUE(a.start(p.root, L"", {{L"PATH", search.c_str()}}));
        std::wstring status = drv::child_text(a.main(), 207);
        if (!r.found) {
            EXPECT_EQ(status, L"No se encontr\u00f3 Python: el paquete constructor trae el suyo (deps\\python).");
            close_and_wait(a);
            continue;
        }
        EXPECT_EQ(status, L"Elige tu carpeta de volcado y pulsa Compilar.");
        drv::msgbox_answer done(L"Tarnwick", IDNO, 30000, a.pid());
        drv::click(GetDlgItem(a.main(), 210));  // "Informe..."
        EXPECT_TRUE(done.wait(30000));
        std::vector<fixture::standin_record> recs = p.records(L"python");
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].cmdline.rfind(L"\"" + expected + L"\" -I ", 0), 0u) << fixture::utf8(recs[0].cmdline);
        close_and_wait(a);
    }
}

// Starts Tarnwick.exe in folder and expects the box for a path too long, no main window, and
// every file and folder below watched as it was, bar the program itself.
void expect_refused(const std::wstring &folder, const std::wstring &watched)
{
    std::map<std::wstring, std::string> before = fixture::tree_state(watched);
    e2e::app a;
    ASSERT_TRUE(a.launch(folder));
    HWND box = nullptr;
    ASSERT_TRUE(
        drv::wait_until([&] { return (box = a.find(L"#32770", k_build_title)) && IsWindowVisible(box); }, 15000));
    EXPECT_EQ(a.find(L"TarnwickLauncher"), nullptr) << "no main window beside the box";
    EXPECT_EQ(a.answer(k_build_title, IDOK), k_too_long);
    EXPECT_TRUE(a.wait_exit(10000));
    EXPECT_EQ(a.exit_code(), 0u);

    std::map<std::wstring, std::string> after = fixture::tree_state(watched);
    after.erase((folder + L"\\Tarnwick.exe").substr(watched.size() + 1));
    EXPECT_TRUE(after == before) << "a file was made or changed";
}

// One character deeper than the deepest root, every path below it would be cut and name
// another file: the launcher says so and ends before it makes a window or touches a file.
TEST(Startup, RootTooDeepForItsPathsIsRefusedBeforeAnything)
{
    const wchar_t *const k_program_dirs[] = {L"", L"bin"};  // the root, or one folder down
    for (const wchar_t *sub : k_program_dirs) {
        SCOPED_TRACE(fixture::utf8(sub));
        fixture::project base;
        std::wstring root = deep_root(base.base, k_deepest + 1);
        ASSERT_EQ(root.size(), k_deepest + 1);
        fixture::project p(root);
        p.install_game();
        p.write(L"config\\graphics.ini", "width = 1600\r\n");
        p.write(L"config\\controllers.ini", "[general]\r\nrumble = on\r\n");
        std::wstring folder = *sub ? p.at(sub) : p.root;
        fixture::folder_make(folder);
        expect_refused(folder, p.root);
    }
}

// A project whose root is too deep for the plain probe of scripts\setup.py in it, inside a folder
// short enough to be a root: the project is found whole and refused, never taken for the folder
// above, whose settings would then be read and written.
TEST(Startup, DeepProgramFolderHoldingTheProjectIsRefusedNotPassedOver)
{
    fixture::project base;
    std::wstring above = deep_root(base.base, 200);
    fixture::folder_make(above);
    std::wstring root = above + L"\\Proyecto de Jos\u00e9 en la carpeta de siempre x";
    ASSERT_GT(root.size() + 1 + 16, (size_t)MAX_PATH - 1) << "the plain probe must not fit";
    ASSERT_LT(root.size() + 1 + 12, (size_t)MAX_PATH) << "the program's own path fits";
    fixture::project p(root);
    p.install_game();
    p.write(L"config\\controllers.ini", "[general]\r\nrumble = on\r\n");
    expect_refused(p.root, above);
}

// At the deepest root the settings are read and saved where they belong and "Jugar" runs the
// game with its log. A seed whose files lie deeper than any path fits is not half copied.
TEST(Startup, DeepestRootWorksDownToItsLongestPath)
{
    fixture::project base;
    std::wstring root = deep_root(base.base, k_deepest);
    ASSERT_EQ(root.size(), k_deepest);
    fixture::project p(root);
    p.install_game("sleep 500");
    p.write(L"config\\graphics.ini", "width = 1600\r\n");
    p.write(L"config\\controllers.ini", "[general]\r\nrumble = on\r\n");
    p.write(L"build\\saves\\after-prologue\\save\\slot01.sav", "prologo");
    e2e::app a;
    ASSERT_TRUE(a.start(p.root));
    EXPECT_EQ(drv::text(a.main()), k_settings_title);
    EXPECT_EQ(drv::child_text(a.main(), 103), L"1600");

    drv::click(GetDlgItem(a.main(), 115));  // "Vibración" off
    drv::click(GetDlgItem(a.main(), 203));  // "Guardar"
    EXPECT_TRUE(drv::wait_until(
        [&] { return drv::child_text(a.main(), 207) == L"Guardado: 0 ajuste(s) gr\u00e1ficos y 1 de mando."; },
        10000))
        << fixture::utf8(drv::child_text(a.main(), 207));
    EXPECT_EQ(p.read(L"config\\controllers.ini"), "[general]\r\nrumble = off\r\n");

    drv::click(GetDlgItem(a.main(), 204));  // "Jugar"
    ASSERT_TRUE(drv::wait_until([&] { return drv::child_text(a.main(), 204) == L"En marcha"; }, 10000));
    ASSERT_TRUE(drv::wait_until([&] { return drv::child_text(a.main(), 204) == L"Jugar"; }, 10000));
    EXPECT_NE(p.read(L"build\\play\\stdout.txt").find("launcher: the game exited"), std::string::npos);
    std::vector<fixture::standin_record> runs = p.records(L"game");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].env_value(L"TROV_USERDATA"), p.at(L"build\\play\\userdata"));
    EXPECT_EQ(runs[0].env_value(L"TROV_ROMFS"), p.at(L"targets\\romfs"));
    EXPECT_TRUE(p.exists(L"build\\play\\userdata"));
    EXPECT_FALSE(p.exists(L"build\\play\\userdata\\save")) << "no half seed";
    close_and_wait(a);
}

// The root is measured, not the program's folder: a program in a subfolder whose probe for
// scripts\setup.py would not fit still finds the deepest root above it.
TEST(Startup, ProgramInALongSubfolderOfTheDeepestRootOpens)
{
    fixture::project base;
    fixture::project p(deep_root(base.base, k_deepest));
    p.install_game();
    std::wstring folder = p.at(L"Lanzador de Jos\u00e9 x");  // Tarnwick.exe's path is then 259 characters
    ASSERT_GT(folder.size() + 1 + 16, (size_t)MAX_PATH - 1) << "the probe in the program's folder must not fit";
    e2e::app a;
    ASSERT_TRUE(a.start(folder));
    EXPECT_EQ(drv::text(a.main()), k_settings_title);
    close_and_wait(a);
}
