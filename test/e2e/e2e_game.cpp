// "Jugar" and the controller tools as a user meets them: the real Tarnwick.exe started with
// the user's environment, the game stand-in as the game, the exit seen by the window's poll.
#include "app.h"
#include "project.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// the launcher's own control with this id, across the process boundary
std::wstring text(const e2e::app &a, int id)
{
    return drv::text(GetDlgItem(a.main(), id));
}

}  // namespace

TEST(GameApp, UserVariablesNeverReachTheGameAndThePollGivesJugarBack)
{
    fixture::project p;
    p.install_game("out hola\nsleep 1000\nexit 0xC0000005");
    static const wchar_t *const k_cleared[] = {
        L"TROV_SEQ", L"TROV_SCRIPT", L"TROV_PRESS", L"TROV_SHOT", L"TROV_SHOT_EVERY", L"TROV_SHOT_DIR",
        L"TROV_PROF15", L"TROV_HITCH", L"TROV_TRACE", L"TROV_CONFIG", L"TROV_GRAPHICS_CONFIG", L"TROV_PAD_LAYOUT"};
    e2e::env_changes env = {{L"TROV_FONTS", L"C:\\otra copia\\fonts"}, {L"TROV_SHOW", L"0"}};
    for (const wchar_t *v : k_cleared)
        env.push_back({v, L"from the user"});
    e2e::app a;
    ASSERT_TRUE(a.start(p.root, L"", env));

    drv::click(GetDlgItem(a.main(), 204));
    ASSERT_TRUE(drv::wait_until([&] { return text(a, 204) == L"En marcha"; }, 10000));
    EXPECT_FALSE(drv::enabled(GetDlgItem(a.main(), 204)));
    EXPECT_EQ(text(a, 207), L"El juego est\u00e1 en marcha (registro: build\\play\\stdout.txt).");

    ASSERT_TRUE(drv::wait_until([&] { return text(a, 204) == L"Jugar"; }, 10000));
    EXPECT_TRUE(drv::enabled(GetDlgItem(a.main(), 204)));
    EXPECT_EQ(text(a, 207), L"El juego se ha cerrado (c\u00f3digo -1073741819; registro: build\\play\\stdout.txt).");
    std::string log = p.read(L"build\\play\\stdout.txt");
    EXPECT_EQ(log.rfind("hola\n\r\nlauncher: the game exited after ", 0), 0u) << log;
    const std::string tail = " s with code -1073741819 (0xC0000005): a crash: access violation (memory read or "
                             "written that is not there)\r\n";
    EXPECT_TRUE(log.size() > tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0) << log;

    auto runs = p.records(L"game");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].env_value(L"TROV_SHOW"), L"1");
    EXPECT_FALSE(runs[0].has_env(L"TROV_FONTS"));
    for (const wchar_t *v : k_cleared)
        EXPECT_FALSE(runs[0].has_env(v)) << v;
}

TEST(GameApp, ControllerToolRunsThroughTheUsersComSpec)
{
    fixture::project p;
    p.install_game();
    // the game stand-in as the shell: it records its command line and leaves
    std::wstring shell = p.at(L"int\u00e9rprete\\consola.exe");
    fixture::folder_make(p.at(L"int\u00e9rprete"));
    ASSERT_TRUE(CopyFileW(fixture::standin_game().c_str(), shell.c_str(), FALSE));
    e2e::app a;
    ASSERT_TRUE(a.start(p.root, L"", {{L"ComSpec", shell.c_str()}}));

    drv::click(GetDlgItem(a.main(), 201));
    ASSERT_TRUE(drv::wait_until([&] { return p.records(L"game").size() == 1 && p.records(L"game")[0].exited; },
                                10000));
    fixture::standin_record r = p.records(L"game")[0];
    EXPECT_EQ(r.cmdline, L"\"" + shell + L"\" /s /c \"title Reasignar mando (jugador 1) & \"" +
                             p.at(L"build\\game_native.exe") + L"\" --pad-map 1 & echo. & pause\"");
    EXPECT_EQ(r.cwd, p.at(L"build"));
    EXPECT_EQ(text(a, 204), L"Jugar") << "a tool console is not a game run";
}

// The user closes the launcher while the game plays on, opens it again and presses "Jugar":
// told that the game runs, with nothing saved, seeded, emptied or started.
TEST(GameApp, JugarInASecondLauncherLeavesTheFirstGameAlone)
{
    fixture::project p;
    p.install_game("out primero\nwait-file go 60000\nout segundo");
    const std::string ini = "width = 1280\r\nheight = 720\r\n";
    p.write(L"config\\graphics.ini", ini);
    {
        e2e::app first;
        ASSERT_TRUE(first.start(p.root));
        drv::click(GetDlgItem(first.main(), 204));
        ASSERT_TRUE(drv::wait_until([&] { return p.read(L"build\\play\\stdout.txt") == "primero\n"; }, 10000));
        PostMessageW(first.main(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(first.wait_exit(10000));
    }
    // a seed that appeared meanwhile, while the user data holds no save: any start would copy it;
    // and a game of its own for any second start, so that its output tells from the first one's
    p.write(L"build\\saves\\after-prologue\\save\\slot01.sav", "seed");
    p.write(L"targets\\exefs\\main.elf", "out otra partida");

    e2e::app second;
    ASSERT_TRUE(second.start(p.root));
    SendMessageW(GetDlgItem(second.main(), 103), WM_SETTEXT, 0, (LPARAM)L"1600");  // a width any save writes
    drv::click(GetDlgItem(second.main(), 204));
    EXPECT_EQ(second.answer(L"Olvenar Tarnwick", IDOK),
              L"El juego ya est\u00e1 en marcha (desde otra ventana de Tarnwick o una consola del mando): "
              L"ci\u00e9rralo antes de volver a jugar.");
    EXPECT_EQ(text(second, 204), L"Jugar");
    EXPECT_TRUE(drv::enabled(GetDlgItem(second.main(), 204)));
    EXPECT_EQ(p.records(L"game").size(), 1u);
    EXPECT_EQ(p.read(L"config\\graphics.ini"), ini);
    EXPECT_FALSE(p.exists(L"build\\play\\userdata\\save"));
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "primero\n");

    p.write(L"go", "");
    ASSERT_TRUE(drv::wait_until([&] {
        auto runs = p.records(L"game");
        return !runs.empty() && runs[0].exited;
    }, 10000));
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "primero\nsegundo\n") << "the first game's whole log";

    // once that game has ended, "Jugar" starts a game again
    drv::click(GetDlgItem(second.main(), 204));
    EXPECT_TRUE(drv::wait_until([&] { return p.records(L"game").size() == 2 && p.records(L"game")[1].exited; },
                                10000));
    EXPECT_EQ(p.read(L"build\\play\\userdata\\save\\slot01.sav"), "seed");
}
