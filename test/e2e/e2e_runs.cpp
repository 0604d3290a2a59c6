// Two launchers open on one project, as users keep them: the real Tarnwick.exe started twice,
// the stand-ins as the build script and the game, each made to run until the test lets it go.
// Within one project one of the build script, the game or a tool console runs at a time,
// whichever launcher started it and whatever name of the project that launcher knows.
#include "app.h"
#include "drive.h"
#include "project.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

const wchar_t k_title[] = L"Olvenar Tarnwick";
const wchar_t k_build_busy[] =
    L"Otra ventana de Tarnwick est\u00e1 compilando el juego: espera a que termine antes de compilar de nuevo.";
const wchar_t k_play_busy[] =
    L"Otra ventana de Tarnwick est\u00e1 compilando el juego: espera a que termine antes de jugar.";
const wchar_t k_tool_busy[] =
    L"Otra ventana de Tarnwick est\u00e1 compilando el juego: espera a que termine antes de probar o reasignar "
    L"el mando.";
const wchar_t k_build_playing[] =
    L"El juego est\u00e1 en marcha: ci\u00e9rralo antes (la recompilaci\u00f3n reemplaza build\\game.dll).";

// A build that says it started and then waits for the test's word.
const char k_long_build[] = "out started\nwait-file build-go 60000\nbuild 5";

HWND ctl(const e2e::app &a, int id) { return GetDlgItem(a.main(), id); }
std::wstring text(const e2e::app &a, int id) { return drv::text(ctl(a, id)); }

// The build script's runs (the mods tool runs the same interpreter with another script).
size_t setup_runs(const fixture::project &p)
{
    size_t n = 0;
    for (const fixture::standin_record &r : p.records(L"python"))
        for (const std::wstring &arg : r.args)
            n += arg.size() > 8 && arg.compare(arg.size() - 8, 8, L"setup.py") == 0;
    return n;
}

// "Compilar" in the build view with the dump folder typed in.
void compile(const e2e::app &a, const std::wstring &dump)
{
    SendMessageW(ctl(a, 400), WM_SETTEXT, 0, (LPARAM)dump.c_str());
    drv::click(ctl(a, 402));
}

bool building(const e2e::app &a)
{
    return drv::wait_until([&] { return text(a, 405).find(L"started") != std::wstring::npos; }, 20000);
}

// The build ran to its end and the launcher went on to the settings view.
bool built(const e2e::app &a)
{
    return drv::wait_until([&] { return ctl(a, 204) != nullptr; }, 60000);
}

// The first launcher building a project whose build runs until the test lets it go.
bool first_builds(const fixture::project &p, e2e::app &first, std::wstring &dump, const wchar_t *args = L"")
{
    p.install_python();
    p.script(L"setup.py", k_long_build);
    dump = p.make_dump();
    if (!first.start(p.root, args))
        return false;
    compile(first, dump);
    return building(first);
}

// A built project whose game plays the scenario and whose build runs at once: its dump folder.
std::wstring built_project(const fixture::project &p, const char *game)
{
    p.install_python();
    p.install_game(game);
    p.script(L"setup.py", "build 5");
    return p.make_dump();
}

bool playing(const e2e::app &a)
{
    return drv::wait_until([&] { return text(a, 204) == L"En marcha"; }, 10000);
}

bool played(const e2e::app &a)
{
    return drv::wait_until([&] { return text(a, 204) == L"Jugar"; }, 20000);
}

}  // namespace

// The second build is told and never starts; once the first has ended, the same button builds.
TEST(Runs, CompilarWhileAnotherLauncherBuildsIsRefused)
{
    fixture::project p;
    std::wstring dump;
    e2e::app first, second;
    ASSERT_TRUE(first_builds(p, first, dump));

    ASSERT_TRUE(second.start(p.root));
    compile(second, dump);
    EXPECT_EQ(second.answer(k_title, IDOK), k_build_busy);
    EXPECT_EQ(text(second, 402), L"Compilar");
    EXPECT_EQ(text(second, 405), L"") << "no run, no log";
    EXPECT_EQ(setup_runs(p), 1u);

    p.write(L"build-go", "");
    ASSERT_TRUE(built(first));
    EXPECT_EQ(setup_runs(p), 1u);
    EXPECT_EQ(p.records(L"python")[0].exit_code, 0u);
    // the project is free again
    compile(second, dump);
    EXPECT_TRUE(built(second));
    EXPECT_EQ(setup_runs(p), 2u);
}

TEST(Runs, AplicarWhileAnotherLauncherBuildsIsRefused)
{
    fixture::project p;
    p.install_game();
    p.usable_mods();
    std::wstring dump;
    e2e::app first, second;
    ASSERT_TRUE(first_builds(p, first, dump, L"--build"));

    ASSERT_TRUE(second.start(p.root));
    HWND w = second.open_mods();
    ASSERT_TRUE(w);
    HWND tree = GetDlgItem(w, 800);
    HTREEITEM first_mod = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)first_mod);
    ASSERT_TRUE(e2e::flip_mod(w));
    const std::wstring changed = L"Cambiado. Aplicar guarda los interruptores y compila el juego con ellos.";
    ASSERT_TRUE(drv::wait_until([&] { return drv::text(GetDlgItem(w, 807)) == changed; }, 5000));

    drv::click(GetDlgItem(w, 805));
    EXPECT_EQ(second.answer(k_title, IDOK), k_build_busy);
    EXPECT_EQ(drv::text(GetDlgItem(w, 807)), changed) << "the switch stays changed, not applied";
    EXPECT_FALSE(p.exists(L"config\\mods.ini")) << "nothing saved";
    EXPECT_EQ(setup_runs(p), 1u);

    p.write(L"build-go", "");
    ASSERT_TRUE(built(first));
    EXPECT_EQ(setup_runs(p), 1u);
    EXPECT_NE(p.read(L"build\\setup_state.json").find("\"mods\": \"code-"), std::string::npos)
        << "the first run's mods, as it left them";
}

TEST(Runs, CompilarWhileTheGameRunsIsRefused)
{
    fixture::project p;
    std::wstring dump = built_project(p, "out jugando\nwait-file game-go 60000");
    e2e::app first, second;
    ASSERT_TRUE(first.start(p.root));
    drv::click(ctl(first, 204));
    ASSERT_TRUE(drv::wait_until([&] { return p.read(L"build\\play\\stdout.txt") == "jugando\n"; }, 10000));

    ASSERT_TRUE(second.start(p.root, L"--build"));
    compile(second, dump);
    EXPECT_EQ(second.answer(k_title, IDOK), k_build_playing);
    EXPECT_EQ(text(second, 402), L"Compilar");
    EXPECT_EQ(setup_runs(p), 0u);
    EXPECT_EQ(p.read(L"build\\game.dll"), "stand-in game.dll\n");

    p.write(L"game-go", "");
    ASSERT_TRUE(played(first));
    EXPECT_EQ(setup_runs(p), 0u);
    EXPECT_EQ(p.read(L"build\\game.dll"), "stand-in game.dll\n");
    EXPECT_FALSE(p.exists(L"build\\logs")) << "no build step ran";
}

// The game and both controller tools wait for another launcher's build: its script is
// replacing build\game_native.exe. Nothing is saved, seeded, emptied or started.
TEST(Runs, JugarAndToolsWhileAnotherLauncherBuildsAreRefused)
{
    fixture::project p;
    p.install_game("out otra partida");
    const std::string ini = "width = 1280\r\nheight = 720\r\n";
    p.write(L"config\\graphics.ini", ini);
    p.write(L"build\\play\\stdout.txt", "partida anterior\n");
    p.write(L"build\\saves\\after-prologue\\save\\slot01.sav", "seed");
    // the game stand-in as the console: a tool that starts leaves a record
    std::wstring shell = p.at(L"consola\\consola.exe");
    fixture::folder_make(p.at(L"consola"));
    ASSERT_TRUE(CopyFileW(fixture::standin_game().c_str(), shell.c_str(), FALSE));
    std::wstring dump;
    e2e::app first, second;
    ASSERT_TRUE(first_builds(p, first, dump, L"--build"));

    ASSERT_TRUE(second.start(p.root, L"", {{L"ComSpec", shell.c_str()}}));
    SendMessageW(ctl(second, 103), WM_SETTEXT, 0, (LPARAM)L"1600");  // a width any save writes
    drv::click(ctl(second, 204));
    EXPECT_EQ(second.answer(k_title, IDOK), k_play_busy);
    EXPECT_EQ(text(second, 204), L"Jugar");
    for (int tool : {201, 202}) {
        drv::click(ctl(second, tool));
        EXPECT_EQ(second.answer(k_title, IDOK), k_tool_busy) << tool;
    }
    EXPECT_EQ(p.records(L"game").size(), 0u);
    EXPECT_EQ(p.read(L"config\\graphics.ini"), ini);
    EXPECT_FALSE(p.exists(L"build\\play\\userdata"));
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "partida anterior\n");

    p.write(L"build-go", "");
    ASSERT_TRUE(built(first));
    EXPECT_EQ(setup_runs(p), 1u);
    EXPECT_EQ(p.records(L"game").size(), 0u);
}

// The box of a start that failed in the first launcher waits for the user while nothing
// runs: meanwhile the second launcher on the project builds or plays with no box of its own.
TEST(Runs, BoxOfAFailedStartHoldsNothing)
{
    enum start { test_pad, map_pad, compile_start };
    struct row {
        const char *what;
        start first;
        const wchar_t *gone;  // taken away once the first launcher shows the game as built
        const wchar_t *says;  // how the first launcher's box begins
    } const k_rows[] = {
        {"Probar mando with build\\game.dll gone", test_pad, L"build\\game.dll",
         L"El juego a\u00fan no est\u00e1 compilado: abre Tarnwick con --build"},
        {"Reasignar mando with main.elf gone", map_pad, L"targets\\exefs\\main.elf", L"No se encuentra:\n"},
        {"Compilar with a python.exe that cannot start", compile_start, nullptr,
         L"No se pudo iniciar scripts\\setup.py."},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        fixture::project p;
        std::wstring dump = built_project(p, "out jugando");
        e2e::app first, second;
        if (r.first == compile_start) {
            p.write(L"deps\\python\\python.exe", "no es un programa");
            ASSERT_TRUE(first.start(p.root, L"--build"));
            compile(first, dump);
        } else {
            ASSERT_TRUE(first.start(p.root));
            ASSERT_TRUE(DeleteFileW(p.at(r.gone).c_str()));
            drv::click(ctl(first, r.first == test_pad ? 201 : 202));
        }
        ASSERT_TRUE(first.box(k_title));

        // the second start, up to its end or a box of its own
        std::function<bool()> done;
        if (r.first == compile_start) {
            ASSERT_TRUE(second.start(p.root));
            drv::click(ctl(second, 204));
            done = [&] { return p.records(L"game").size() == 1; };
        } else {
            ASSERT_TRUE(second.start(p.root, L"--build"));
            compile(second, dump);
            done = [&] { return ctl(second, 204) != nullptr; };
        }
        drv::wait_until([&] { return done() || second.find(L"#32770", k_title); }, 60000);
        HWND refused = second.find(L"#32770", k_title);
        EXPECT_FALSE(refused) << fixture::utf8(drv::child_text(refused, 0xFFFF));
        EXPECT_TRUE(done());
        EXPECT_EQ(setup_runs(p), r.first == compile_start ? 0u : 1u);

        std::wstring said = first.answer(k_title, IDOK);
        EXPECT_EQ(said.rfind(r.says, 0), 0u) << fixture::utf8(said);
    }
}

// The first launcher is busy making a report when its game ends; the second starts the game
// afresh meanwhile. When the first gets to its exit line, the log is no longer its run's.
TEST(Runs, ExitLineNeverGoesIntoAnotherStartsLog)
{
    fixture::project p;
    p.install_python();
    p.install_game("out primero\nwait-file first-go 60000");
    p.script(L"report.py", "wait-file report-go 60000\nreport");
    e2e::app first, second;
    ASSERT_TRUE(first.start(p.root));
    drv::click(ctl(first, 204));
    ASSERT_TRUE(drv::wait_until([&] { return p.read(L"build\\play\\stdout.txt") == "primero\n"; }, 10000));
    drv::click(ctl(first, 210));
    ASSERT_TRUE(drv::wait_until([&] { return p.records(L"python").size() == 1; }, 10000)) << "the report runs";
    p.write(L"first-go", "");
    ASSERT_TRUE(drv::wait_until([&] { return p.records(L"game").size() == 1 && p.records(L"game")[0].exited; },
                                10000));

    p.write(L"targets\\exefs\\main.elf", "out segundo\nwait-file second-go 60000");
    ASSERT_TRUE(second.start(p.root));
    drv::click(ctl(second, 204));
    ASSERT_TRUE(drv::wait_until([&] { return p.read(L"build\\play\\stdout.txt") == "segundo\n"; }, 10000));

    p.write(L"report-go", "");
    first.answer(L"Tarnwick", IDNO);  // "Informe creado"
    ASSERT_TRUE(played(first));
    EXPECT_EQ(text(first, 207), L"El juego se ha cerrado (c\u00f3digo 0; registro: build\\play\\stdout.txt).");
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "segundo\n");

    p.write(L"second-go", "");
    ASSERT_TRUE(played(second));
    std::string log = p.read(L"build\\play\\stdout.txt");
    EXPECT_EQ(log.rfind("segundo\n\r\nlauncher: the game exited after ", 0), 0u) << log;
    EXPECT_EQ(log.find("launcher:"), log.rfind("launcher:")) << "one exit line, the second game's";
}

// The launcher killed in the middle of a build: its script's tree goes with it, and the
// project is free for the next build at once.
TEST(Runs, LauncherDyingMidBuildLeavesTheProjectFree)
{
    fixture::project p;
    std::wstring dump;
    e2e::app first, second;
    ASSERT_TRUE(first_builds(p, first, dump));
    HANDLE launcher = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first.pid());
    ASSERT_TRUE(launcher);
    TerminateProcess(launcher, 9);
    CloseHandle(launcher);
    ASSERT_TRUE(first.wait_exit(10000));

    p.write(L"build-go", "");
    ASSERT_TRUE(second.start(p.root));
    compile(second, dump);
    EXPECT_TRUE(built(second));
    EXPECT_EQ(setup_runs(p), 2u);
    EXPECT_FALSE(p.records(L"python")[0].exited) << "the first run was ended with its launcher";
}

namespace {

// How the second launcher reaches the project: its program's folder, and whether the first
// launcher's project is the same one.
enum name_kind { same_upper, same_short, other_drive, drive_root, other_copy };

struct name_case {
    const char *label;
    name_kind kind;
};

void PrintTo(const name_case &c, std::ostream *os)
{
    *os << c.label;
}

class RunsByName : public testing::TestWithParam<name_case> {};

}  // namespace

// The first launcher knows the project by its plain path, the second by another name. The
// game the second starts keeps the first from building, and the first's build keeps the second
// from playing; a copy of the project is another project.
TEST_P(RunsByName, SameProjectIsRefusedAnotherCopyIsNot)
{
    const name_case &c = GetParam();
    // The drive cases keep the project in the folder of a linked drive; an attempt cut short
    // may have left one there.
    std::wstring linked;
    if (c.kind == other_drive || c.kind == drive_root) {
        wchar_t letter = c.kind == other_drive ? L'W' : L'V';
        linked = fixture::linked_folder(letter);
        ASSERT_FALSE(linked.empty()) << "drive " << (char)letter << ": of test/e2e/linked_drives.sh";
        if (c.kind == other_drive)
            linked += L"\\Quillmere 2";
        fixture::tree_remove(linked);
    }
    std::unique_ptr<fixture::project> made(linked.empty() ? new fixture::project : new fixture::project(linked));
    const fixture::project &p = *made;
    std::wstring dump = built_project(p, "out jugando\nwait-file game-go 60000");
    fixture::project copy;
    copy.install_python();
    copy.install_game("out jugando\nwait-file game-go 60000");
    std::wstring folder, root;  // the second launcher's folder, and its project as it names it
    switch (c.kind) {
    case same_upper:
        root = p.root;
        CharUpperBuffW(&root[0], (DWORD)root.size());
        folder = root;
        break;
    case same_short: {
        wchar_t s[MAX_PATH];
        DWORD n = GetShortPathNameW(p.root.c_str(), s, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH);
        folder = root = s;
        ASSERT_NE(root, p.root);
        break;
    }
    case other_drive:
        folder = root = L"W:\\Quillmere 2";
        break;
    case drive_root:
        root = L"V:\\";
        folder = root + L"build";
        break;
    case other_copy:
        folder = root = copy.root;
        break;
    }
    const fixture::project &played_in = c.kind == other_copy ? copy : p;

    e2e::app first, second;
    ASSERT_TRUE(first.start(p.root, L"--build")) << fixture::utf8(p.root);
    ASSERT_TRUE(second.start(folder));
    drv::click(ctl(second, 204));
    ASSERT_TRUE(playing(second));
    ASSERT_TRUE(drv::wait_until([&] { return played_in.read(L"build\\play\\stdout.txt") == "jugando\n"; }, 10000));
    if (c.kind == drive_root) {
        auto games = p.records(L"game");
        ASSERT_EQ(games.size(), 1u);
        EXPECT_EQ(games[0].cmdline, L"\"" + root + L"build\\game_native.exe\" \"" + root + L"targets\\exefs\\main.elf\"")
            << "one backslash after a drive's root";
    }

    compile(first, dump);
    if (c.kind == other_copy) {
        EXPECT_TRUE(built(first)) << "another copy's game does not hold this project";
        copy.write(L"game-go", "");
        EXPECT_TRUE(played(second));
        return;
    }
    EXPECT_EQ(first.answer(k_title, IDOK), k_build_playing);
    EXPECT_EQ(setup_runs(p), 0u);

    p.write(L"game-go", "");
    ASSERT_TRUE(played(second));
    p.script(L"setup.py", k_long_build);
    compile(first, dump);
    ASSERT_TRUE(building(first));
    drv::click(ctl(second, 204));
    EXPECT_EQ(second.answer(k_title, IDOK), k_play_busy);
    EXPECT_EQ(p.records(L"game").size(), 1u);
    p.write(L"build-go", "");
    EXPECT_TRUE(built(first));
}

INSTANTIATE_TEST_SUITE_P(Names, RunsByName,
                         testing::Values(name_case{"UpperCased", same_upper}, name_case{"ShortName", same_short},
                                         name_case{"OtherDriveLetter", other_drive},
                                         name_case{"DriveRootLauncherInBuild", drive_root},
                                         name_case{"AnotherCopy", other_copy}),
                         [](const testing::TestParamInfo<name_case> &i) { return std::string(i.param.label); });
