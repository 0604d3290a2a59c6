// "Aplicar" in the mods window: saving alone, the rebuild with its status line, the running
// game that refuses it, and closing while it runs.
#include "tarnwick.h"
#include "driver.h"
#include "gui_mods_boxes.h"
#include "gui_mods_fixture.h"
#include "project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using fixture::utf8;

using namespace mods_fixture;

// Converts the window's text to UTF-8, so it can be compared with the byte literals that spell
// accents as \xc3 escapes.
std::string text_of(HWND w) { return utf8(drv::text(w)); }

using mods_boxes::box;
using boxes = std::vector<std::wstring>;

// The runs of a script so far: scripts\setup.py (the rebuild) or scripts\pchtxt.py (the mods tool).
std::vector<fixture::standin_record> script_runs(const fixture::project &p, const wchar_t *script)
{
    std::vector<fixture::standin_record> out;
    for (auto &r : p.records(L"python"))
        if (r.args.size() > 2 && r.args[2].find(script) != std::wstring::npos)
            out.push_back(r);
    return out;
}

// Each rebuild shows up as one run of setup.py, so an empty result means no rebuild was started.
std::vector<fixture::standin_record> setup_runs(const fixture::project &p) { return script_runs(p, L"setup.py"); }

std::vector<int> wants()
{
    // Takes each entry's want flag in g_mi order, so a later comparison can show that no switch
    // moved.
    std::vector<int> w;
    for (int i = 0; i < g_mn; i++)
        w.push_back(g_mi[i].want);
    return w;
}

// Sample mods without the unusable ones, the game built with what they select.
void usable_mods(const fixture::project &p)
{
    // Starts from the sample mods, minus the Roto and Vacío folders.
    p.install_python();
    p.install_game();
    p.sample_mods();
    fixture::tree_remove(p.at(L"mods\\Roto"));
    fixture::tree_remove(p.at(L"mods\\Vac\u00edo"));
}

void built_as_wanted(const fixture::project &p)
{
    // Records a build whose mods signature equals the current g_mwant. Command 804 then makes the
    // window read it again, and the status check after it shows the match.
    p.write(L"build\\setup_state.json", std::string("{\n  \"mods\": \"") + g_mwant + "\"\n}\n");
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
}

// A game stand-in that keeps running, started from the given program.
PROCESS_INFORMATION run_game(const fixture::project &p, const std::wstring &exe)
{
    p.write(L"targets\\exefs\\waiting.elf", "sleep 60000\n");
    std::wstring cmd = fixture::quote(exe) + L" " + fixture::quote(p.at(L"targets\\exefs\\waiting.elf"));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    Sleep(300);
    return pi;
}

void end_game(PROCESS_INFORMATION &pi)
{
    // Waits up to 5 s after terminating, so the process is gone before the next check, then closes
    // the process handle.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
}

// The text of the box that refuses Aplicar while this project's game runs.
const wchar_t k_busy[] = L"El juego est\u00e1 en marcha: ci\u00e9rralo antes (la recompilaci\u00f3n reemplaza "
                         L"build\\game.dll).";

}  // namespace

TEST(ModsApply, SavesWithoutRebuildWhenNoCodeChanged)
{
    fixture::project p;
    usable_mods(p);
    session s(p);
    ASSERT_TRUE(open_mods());
    built_as_wanted(p);
    EXPECT_EQ(text_of(g_mstatus), "El juego est\xc3\xa1 compilado con estos mods.");

    // the game may run meanwhile: a RomFS-only save asks nothing of it
    PROCESS_INFORMATION game = run_game(p, p.at(L"build\\game_native.exe"));
    // Sets g_proc as if Jugar had started the game. It is cleared before end_game, so the window
    // never holds a handle that has been closed.
    g_proc = game.hProcess;
    flip(find("Texturas HD"));
    EXPECT_EQ(text_of(g_mstatus), "Cambiado. Aplicar lo guarda: los archivos RomFS no necesitan recompilar (se leen "
                                  "al arrancar el juego).");
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    const char saved[] = "Guardado. Los mods RomFS no necesitan recompilar: el juego los lee la pr\xc3\xb3xima vez que "
                         "arranque.";
    EXPECT_EQ(text_of(g_mstatus), saved);
    // The search begins with \r\n, so the [mods] line must follow an earlier line, here the header
    // comments, and the HD switch must sit right under it.
    EXPECT_NE(p.read(L"config\\mods.ini").find("\r\n[mods]\r\nTexturas HD = off\r\n"), std::string::npos);
    EXPECT_EQ(g_mi[find("Texturas HD")].built, 0);  // read back from the file
    EXPECT_TRUE(setup_runs(p).empty());
    g_proc = nullptr;
    end_game(game);

    // nothing changed and the game built with these mods: the same
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    EXPECT_EQ(text_of(g_mstatus), saved);
    EXPECT_TRUE(setup_runs(p).empty());
    // Aplicar is still enabled after a save that needed no rebuild.
    EXPECT_TRUE(drv::enabled(g_mapply));
}

TEST(ModsApply, SignaturesThatDifferRebuildWithNothingChanged)
{
    fixture::project p;
    usable_mods(p);
    p.script(L"setup.py", "step 1\nok 1\nstate\n");
    session s(p);
    ASSERT_TRUE(open_mods());
    // The state says "none", unlike the wanted signature, so the window asks for Aplicar even
    // though no switch changed.
    p.write(L"build\\setup_state.json", "{\n  \"mods\": \"none\"\n}\n");
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    EXPECT_EQ(text_of(g_mstatus), "El juego se compil\xc3\xb3 con otros mods distintos: pulsa Aplicar.");
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    // The rebuild runs asynchronously: g_mproc is set as soon as the command returns, and messages
    // are pumped for up to 20 s until it clears.
    EXPECT_TRUE(g_mproc);
    ASSERT_TRUE(drv::pump_until([] { return !g_mproc; }, 20000, loop_msg));
    auto runs = setup_runs(p);
    ASSERT_EQ(runs.size(), 1u);
    // no arguments: the command ends right after the script's path
    EXPECT_EQ(runs[0].cmdline, fixture::quote(g_python) + L" -u " + fixture::quote(p.at(L"scripts\\setup.py")));
    // Only the first 17 characters are compared, because the elapsed time varies between runs.
    EXPECT_EQ(text_of(g_mstatus).substr(0, 17), "Recompilado en 0:");
    EXPECT_STREQ(g_mbuilt, g_mwant);
    EXPECT_FALSE(p.exists(L"config\\mods.ini"));  // nothing needed writing
}

TEST(ModsApply, RebuildShowsItsStepsAndClock)
{
    fixture::project p;
    usable_mods(p);
    // Writes a profile so the profile box has an entry selected, which the check before the
    // ignored commands needs.
    p.write(L"config\\perfiles\\Sin arranque.ini", "[mods]\nArranque r\xc3\xa1pido = off\nMezcla = on\n");
    // The sleeps add up to 700+1200+700+700 = 3300 ms. Step 1 begins at 0.7 s and runs 1.2 s, so
    // the clock passes 0:01 while "comprobando herramientas" is shown.
    p.script(L"setup.py", "sleep 700\nstep 1\nsleep 1200\nok 1\nstep 6\nsleep 700\nout [6/10] done: ok\n"
                          "out [11/10] later ...\nsleep 700\nok 6\nstate\n");
    session s(p);
    ASSERT_TRUE(open_mods());
    built_as_wanted(p);
    // Old text in the log lets the next checks prove that a rebuild clears it.
    SendMessageW(g_mlog, WM_SETTEXT, 0, (LPARAM)L"old text");
    int mez = find("Mezcla");
    flip(mez);
    EXPECT_EQ(text_of(g_mstatus), "Cambiado. Aplicar guarda los interruptores y compila el juego con ellos.");
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    ASSERT_TRUE(g_mproc);
    EXPECT_EQ(text_of(g_mstatus), "Recompilando... 0:00   (iniciando)");
    EXPECT_EQ(text_of(g_mlog), "");
    EXPECT_FALSE(drv::enabled(g_mtree));
    EXPECT_FALSE(drv::enabled(g_mapply));
    EXPECT_NE(p.read(L"config\\mods.ini").find("Mezcla = off\r\n"), std::string::npos);  // saved first

    // toggles, re-reads, applies and profiles do nothing meanwhile
    ASSERT_EQ(SendMessageW(g_mprof, CB_GETCURSEL, 0, 0), 0) << "a profile to load";
    // Snapshots of the switches and of the mods tool's runs, taken before a toggle, re-read, apply
    // and profile load that should all be ignored.
    const std::vector<int> before = wants();
    const size_t reads = script_runs(p, L"pchtxt.py").size();
    flip(find("Texturas HD"));
    SendMessageW(g_mwin, WM_COMMAND, 804, 0);
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    SendMessageW(g_mwin, WM_COMMAND, 809, 0);
    EXPECT_EQ(script_runs(p, L"pchtxt.py").size(), reads) << "the mods tool ran again";
    EXPECT_EQ(wants(), before);
    // rfind with position 0 tests for a prefix: the status still shows the running clock.
    EXPECT_EQ(text_of(g_mstatus).rfind("Recompilando... 0:0", 0), 0u) << text_of(g_mstatus);

    std::vector<std::string> seen;
    // Records each distinct status text while the rebuild runs.
    drv::pump_until(
        [&] {
            std::string t = text_of(g_mstatus);
            if (seen.empty() || seen.back() != t)
                seen.push_back(t);
            return !g_mproc;
        },
        20000, loop_msg);
    ASSERT_FALSE(g_mproc);
    EXPECT_EQ(setup_runs(p).size(), 1u);
    // the clock and the step names, in order
    std::vector<std::string> names;
    for (const std::string &t : seen) {
        // The step name is the text between "   (" and the final ")". In "Recompilando... 0:00
        // (iniciando)", open+4 skips the spaces and the parenthesis, and size-open-5 also drops
        // the closing one, leaving "iniciando".
        size_t open = t.find("   (");
        if (t.rfind("Recompilando... 0:0", 0) == 0 && open != std::string::npos) {
            std::string name = t.substr(open + 4, t.size() - open - 5);
            if (names.empty() || names.back() != name)
                names.push_back(name);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"iniciando", "comprobando herramientas", "traduciendo"}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Recompilando... 0:01   (comprobando herramientas)"), seen.end());
    std::string done = text_of(g_mstatus);
    // The 3.3 s of sleeps plus start-up and pumping slack put the total between 0:03 and 0:05.
    EXPECT_TRUE(done == "Recompilado en 0:03. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar." ||
                done == "Recompilado en 0:04. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar." ||
                done == "Recompilado en 0:05. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar.")
        << done;
    EXPECT_TRUE(drv::enabled(g_mtree));
    EXPECT_TRUE(drv::enabled(g_mapply));
    // Each step adds a "..." line when it starts and a ": ok" line when it ends. The script's out
    // lines are copied as they stand, even one numbered past 10.
    EXPECT_EQ(text_of(g_mlog), "[1/10] check bundled tools ...\r\n[1/10] check bundled tools: ok\r\n"
                               "[6/10] translate game code ...\r\n[6/10] done: ok\r\n[11/10] later ...\r\n"
                               "[6/10] translate game code: ok\r\n");
    // the list was read again, once: the switch is saved and the game built with it
    EXPECT_EQ(script_runs(p, L"pchtxt.py").size(), reads + 1);
    // The re-read after the rebuild reports Mezcla as built off.
    EXPECT_EQ(g_mi[mez].built, 0);
    EXPECT_STREQ(g_mwant, g_mbuilt);
}

TEST(ModsApply, RebuildThatFails)
{
    fixture::project p;
    usable_mods(p);
    // Step 1 fails and the script exits with code 1, so the rebuild stops at its first step.
    p.script(L"setup.py", "step 1\nfail 1\nexit 1\n");
    session s(p);
    ASSERT_TRUE(open_mods());
    flip(find("Mezcla"));
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    ASSERT_TRUE(drv::pump_until([] { return !g_mproc; }, 20000, loop_msg));
    EXPECT_EQ(text_of(g_mstatus), "La recompilaci\xc3\xb3n se detuvo (el registro dice por qu\xc3\xa9). "
                                  "Corr\xc3\xadgelo y pulsa Aplicar de nuevo antes de jugar.");
    EXPECT_EQ(text_of(g_mlog), "[1/10] check bundled tools ...\r\n[1/10] check bundled tools: FAILED\r\n");
    // After the failure Aplicar is enabled again, so the user can retry.
    EXPECT_TRUE(drv::enabled(g_mapply));
}

TEST(ModsApply, RefusedWhileTheGameRuns)
{
    fixture::project p;
    usable_mods(p);
    // A file holding only the section line, so a refused Aplicar can be shown to leave it byte for
    // byte.
    p.write(L"config\\mods.ini", "[mods]\r\n");
    p.script(L"setup.py", "state\n");
    session s(p);
    ASSERT_TRUE(open_mods());
    flip(find("Mezcla"));

    // started by "Jugar"
    PROCESS_INFORMATION game = run_game(p, p.at(L"build\\game_native.exe"));
    g_proc = game.hProcess;
    boxes busy{box(TITLE_MSG, L"information", L"ok", k_busy)};
    EXPECT_EQ(mods_boxes::command(805, {IDOK}), busy);
    // started outside the launcher from the same program
    g_proc = nullptr;
    // g_proc is cleared, yet Aplicar is still refused: a game started from this project's
    // game_native.exe counts even when the launcher did not start it.
    EXPECT_EQ(mods_boxes::command(805, {IDOK}), busy);
    EXPECT_EQ(p.read(L"config\\mods.ini"), "[mods]\r\n");
    EXPECT_TRUE(setup_runs(p).empty());
    end_game(game);

    // a game that ended does not count, nor one started from another folder
    g_proc = game.hProcess = nullptr;
    // A copy of the same program in another folder; running it must not block the rebuild.
    std::wstring other = p.base + L"\\Otra copia\\game_native.exe";
    fixture::folder_make(p.base + L"\\Otra copia");
    ASSERT_TRUE(CopyFileW(p.at(L"build\\game_native.exe").c_str(), other.c_str(), FALSE));
    PROCESS_INFORMATION elsewhere = run_game(p, other);
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    EXPECT_TRUE(g_mproc);
    ASSERT_TRUE(drv::pump_until([] { return !g_mproc; }, 20000, loop_msg));
    EXPECT_EQ(setup_runs(p).size(), 1u);
    // The switch is added right under the existing section line, and no header is written into a
    // file that already existed.
    EXPECT_EQ(p.read(L"config\\mods.ini"), "[mods]\r\nMezcla = off\r\n");
    end_game(elsewhere);
}

TEST(ModsApply, CloseDuringRebuild)
{
    fixture::project p;
    usable_mods(p);
    // The 30 s sleep keeps the rebuild running while the window is closed.
    p.script(L"setup.py", "step 1\nsleep 30000\nok 1\n");
    session s(p);
    ASSERT_TRUE(open_mods());
    flip(find("Mezcla"));
    SendMessageW(g_mwin, WM_COMMAND, 805, 0);
    ASSERT_TRUE(g_mproc);
    const wchar_t ask[] = L"\u00bfDetener la recompilaci\u00f3n? Pulsa Aplicar m\u00e1s tarde: el juego debe "
                          L"recompilarse antes de jugar.";
    boxes asked{box(TITLE_ASK, L"question", L"yes-no", ask)};
    // Answering No to the close question leaves both the window and the rebuild alive.
    EXPECT_EQ(mods_boxes::command(806, {IDNO}), asked);
    EXPECT_TRUE(g_mwin);
    EXPECT_TRUE(g_mproc);
    EXPECT_EQ(mods_boxes::command(IDCANCEL, {IDYES}), asked);
    // Answering Yes to Escape's question closes the window once the rebuild has ended; messages
    // are pumped for up to 15 s.
    ASSERT_TRUE(drv::pump_until([] { return !g_mwin; }, 15000, loop_msg));
    EXPECT_FALSE(g_mproc);
    EXPECT_FALSE(g_mjob);
    // Closing the mods window enables the main window again.
    EXPECT_TRUE(IsWindowEnabled(s.main));
    auto runs = setup_runs(p);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].exited);  // ended through its job

    // the next opening reads the saved switch and the build state afresh, and closes at once
    ASSERT_TRUE(open_mods());
    // Mezcla was saved off before the rebuild started, so reopening reads it back as wanted off.
    EXPECT_EQ(g_mi[find("Mezcla")].want, 0);
    EXPECT_EQ(g_mi[find("Mezcla")].built, 0);
    EXPECT_EQ(text_of(g_mstatus), "El juego se compil\xc3\xb3 con otros mods distintos: pulsa Aplicar.");
    // With no changes, WM_CLOSE closes the window at once and opens no box.
    SendMessageW(g_mwin, WM_CLOSE, 0, 0);
    EXPECT_FALSE(g_mwin);
}

TEST(ModsApply, FailedSaveStartsNoRebuild)
{
    fixture::project p;
    usable_mods(p);
    // A folder at the temporary file's path makes the save fail.
    fixture::folder_make(p.at(L"config\\mods.ini.tmp"));
    session s(p);
    ASSERT_TRUE(open_mods());
    int mez = find("Mezcla");
    flip(mez);
    EXPECT_EQ(mods_boxes::command(805, {IDOK}),
              boxes{box(TITLE_MSG, L"error", L"ok", L"No se pudo escribir " + p.at(L"config\\mods.ini") + L".")});
    EXPECT_FALSE(g_mproc);
    EXPECT_TRUE(setup_runs(p).empty());
    // The switch stays off in the window, but built is still 1: the change was neither saved nor
    // built.
    EXPECT_EQ(g_mi[mez].want, 0);
    EXPECT_EQ(g_mi[mez].built, 1);
}
