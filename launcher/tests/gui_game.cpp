// The game start, its exit line through the main window's poll, the controller tools and
// the problem report, in the launcher's own window inside this process, with the game and
// Python stand-ins in a project root.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using fixture::project;

// Status line expected while the game runs.
const wchar_t k_running[] = L"El juego est\u00e1 en marcha (registro: build\\play\\stdout.txt).";

// Returns "<unset>" when the variable is missing or empty, and also when it is 1024 characters or
// longer, since then GetEnvironmentVariableW returns the size it would need.
std::wstring env(const wchar_t *name)
{
    wchar_t v[1024];
    DWORD n = GetEnvironmentVariableW(name, v, 1024);
    return n && n < 1024 ? v : L"<unset>";
}

// Every message box this thread shows, seen as it opens and answered at once (No when it
// asks, else OK): its title, text and icon, and how many boxes there were.
struct box_seen {
    std::wstring title, text;
    std::wstring icon;  // "error", "warning", "information", "question" or "none"
    bool asks;         // Yes and No buttons
};

// Installs a CBT hook on this thread for its lifetime. The hook and the lists are static, so only
// one box_log may exist at a time; the destructor clears the lists so the next one starts empty.
class box_log {
public:
    box_log() { s_hook = SetWindowsHookExW(WH_CBT, cbt, 0, GetCurrentThreadId()); }
    ~box_log()
    {
        UnhookWindowsHookEx(s_hook);
        s_seen.clear();
        s_met.clear();
    }
    const std::vector<box_seen> &seen() const { return s_seen; }

private:
    static LRESULT CALLBACK cbt(int code, WPARAM wp, LPARAM lp)
    {
        HWND w = (HWND)wp;
        // HCBT_ACTIVATE comes as a window is about to be activated; a window is recorded only when
        // drv::first_box accepts it, given the windows already met.
        if (code == HCBT_ACTIVATE && drv::first_box(w, s_met)) {
            bool asks = GetDlgItem(w, IDYES) && GetDlgItem(w, IDNO);
            s_seen.push_back({drv::text(w), drv::child_text(w, 0xFFFF), drv::box_icon(w), asks});
            // Posted, not sent, so the answer is handled by the box's own loop once it runs: No to
            // a question (so, for example, no folder is opened), OK otherwise.
            PostMessageW(w, WM_COMMAND, asks ? IDNO : IDOK, 0);
        }
        return CallNextHookEx(s_hook, code, wp, lp);
    }
    static HHOOK s_hook;
    static std::vector<box_seen> s_seen;
    static std::vector<HWND> s_met;
};
HHOOK box_log::s_hook;
std::vector<box_seen> box_log::s_seen;
std::vector<HWND> box_log::s_met;

// exactly one box, and it is this one
void one_box(const box_log &b, const wchar_t *title, const std::wstring &text, const char *icon)
{
    ASSERT_EQ(b.seen().size(), 1u);
    EXPECT_EQ(b.seen()[0].title, title);
    EXPECT_EQ(b.seen()[0].text, text);
    EXPECT_EQ(fixture::utf8(b.seen()[0].icon), icon);
}

// The window on a project root; the game stand-in's run ended (killed) at the end.
class Game : public ::testing::Test {
protected:
    // A fresh project root per test; main stays 0 until open().
    project p;
    HWND main = 0;

    // the settings view, which holds "Jugar", the tool buttons and the status line
    void open()
    {
        ASSERT_TRUE(startup(p.root.c_str(), L"Tarnwick.exe"));
        main = main_create(SW_SHOW);
        ASSERT_TRUE(main);
        ASSERT_EQ(g_mode, 0);
        drv::pump_for(100, loop_msg);
    }

    void command(int id) { SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(main, id)); }

    // "Jugar" for a game that follows scenario; true when the game runs
    bool start(const std::string &scenario)
    {
        p.write(L"targets\\exefs\\main.elf", scenario);
        command(204);
        // g_proc is set only when a run started; a refused or failed start leaves it 0.
        return g_proc != 0;
    }

    // the main window's poll sees the end of the game
    bool ended(int ms = 10000) { return drv::pump_until([] { return !g_proc; }, ms, loop_msg); }

    void TearDown() override
    {
        // A game still running is killed, and the window's poll is pumped until it takes the end,
        // before the window is destroyed.
        if (g_proc) {
            TerminateProcess(g_proc, 1);
            ended();
        }
        if (main)
            DestroyWindow(main);
        drv::pump_for(50, loop_msg);
    }
};

// the log with the run time of its exit line replaced by T
std::string timeless(const std::string &log, double *secs = nullptr)
{
    std::smatch m;
    // Matches the launcher's exit line with one decimal place; for "after 1.4 s with code 0" it
    // sets *secs to 1.4 and gives "after T s with code 0". A log with no exit line comes back
    // unchanged.
    static const std::regex k_time("\r\nlauncher: the game exited after ([0-9]+\\.[0-9]) s ");
    if (!std::regex_search(log, m, k_time))
        return log;
    if (secs)
        *secs = atof(m[1].str().c_str());
    return m.prefix().str() + "\r\nlauncher: the game exited after T s " + m.suffix().str();
}

TEST_F(Game, StartsHiddenWithItsVariablesAndLogsTheExit)
{
    p.install_game();
    // what the user's environment might hold; none of it may reach the game
    static const wchar_t *const k_cleared[] = {
        L"TROV_SEQ", L"TROV_SCRIPT", L"TROV_PRESS", L"TROV_SHOT", L"TROV_SHOT_EVERY", L"TROV_SHOT_DIR",
        L"TROV_PROF15", L"TROV_HITCH", L"TROV_TRACE", L"TROV_CONFIG", L"TROV_GRAPHICS_CONFIG", L"TROV_PAD_LAYOUT"};
    // Set in this process, whose environment the game would otherwise inherit; the launcher must
    // drop every one of them.
    for (const wchar_t *v : k_cleared)
        SetEnvironmentVariableW(v, L"from the user");
    // A fonts path from the user, which must not reach the game when targets\sysdata\fonts does
    // not exist.
    SetEnvironmentVariableW(L"TROV_FONTS", L"C:\\otra copia\\fonts");
    open();

    // The game writes to stdout and stderr, runs 1.3 s and exits with a crash code.
    ASSERT_TRUE(start("out salida\nerr errores\nsleep 1300\nexit 0xC0000005"));
    EXPECT_FALSE(drv::enabled(g_play));
    EXPECT_EQ(drv::text(g_play), L"En marcha");
    EXPECT_EQ(drv::text(g_status), k_running);

    ASSERT_TRUE(ended());
    EXPECT_TRUE(drv::enabled(g_play));
    EXPECT_EQ(drv::text(g_play), L"Jugar");
    // The code is shown signed: 0xC0000005 as int32 is 3221225477 - 4294967296 = -1073741819.
    EXPECT_EQ(drv::text(g_status),
              L"El juego se ha cerrado (c\u00f3digo -1073741819; registro: build\\play\\stdout.txt).");
    double secs = 0;
    // Both streams go to the same file, the game's lines end in LF, and the launcher's exit line
    // is added after them with CR LF.
    EXPECT_EQ(timeless(p.read(L"build\\play\\stdout.txt"), &secs),
              "salida\nerrores\n\r\nlauncher: the game exited after T s with code -1073741819 (0xC0000005): a "
              "crash: access violation (memory read or written that is not there)\r\n");
    // At least the 1.3 s the game slept; the upper bound leaves room for a slow machine.
    EXPECT_GE(secs, 1.3);
    EXPECT_LT(secs, 4.0);

    auto runs = p.records(L"game");
    ASSERT_EQ(runs.size(), 1u);
    const fixture::standin_record &r = runs[0];
    EXPECT_EQ(r.cmdline, L"\"" + p.at(L"build\\game_native.exe") + L"\" \"" + p.at(L"targets\\exefs\\main.elf") +
                             L"\"");
    EXPECT_EQ(r.cwd, p.at(L"build"));
    EXPECT_EQ(r.std_out, L"disk");
    EXPECT_EQ(r.std_err, L"disk");
    EXPECT_EQ(r.env_value(L"TROV_ROMFS"), p.at(L"targets\\romfs"));
    EXPECT_EQ(r.env_value(L"TROV_USERDATA"), p.at(L"build\\play\\userdata"));
    EXPECT_EQ(r.env_value(L"TROV_SHOW"), L"1");
    EXPECT_EQ(r.env_value(L"TROV_VOLUME"), L"100");
    EXPECT_EQ(r.env_value(L"TROV_FOCUS_NOTIFY"), L"0");
    EXPECT_FALSE(r.has_env(L"TROV_FONTS")) << "no targets\\sysdata\\fonts";
    for (const wchar_t *v : k_cleared)
        EXPECT_FALSE(r.has_env(v)) << v;

    // with the fonts folder in place, the game is given it
    p.write(L"targets\\sysdata\\fonts\\FontStandard.ttf", "font");
    ASSERT_TRUE(start("exit 0"));
    ASSERT_TRUE(ended());
    runs = p.records(L"game");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].env_value(L"TROV_FONTS"), p.at(L"targets\\sysdata\\fonts"));
}

TEST_F(Game, EveryExitCodeReachesTheLogWhole)
{
    p.install_game();
    open();
    const uint32_t k_codes[] = {0x00000000u, 0x00000001u, 0x80000003u, 0xC0000005u, 0xC000001Du,
                                0xC00000FDu, 0xC0000135u, 0xC0000142u, 0xC0000374u, 0xC0000409u,
                                0xC000041Du, 0xE06D7363u, 0xFFFFFFFFu, 0x80000001u, 2u};
    for (uint32_t code : k_codes) {
        char scenario[32], want[320];
        // Each code is written as the game's exit in hex; the log must show it in signed decimal,
        // in hex and with exit_meaning's text, for example 0xFFFFFFFF as -1 (0xFFFFFFFF).
        snprintf(scenario, sizeof scenario, "exit 0x%08X", code);
        snprintf(want, sizeof want, "\r\nlauncher: the game exited after T s with code %d (0x%08X): %s\r\n",
                 (int)(int32_t)code, code, exit_meaning(code));
        ASSERT_TRUE(start(scenario)) << scenario;
        ASSERT_TRUE(ended()) << scenario;
        EXPECT_EQ(timeless(p.read(L"build\\play\\stdout.txt")), want);
        wchar_t status[128];
        swprintf(status, 128, L"El juego se ha cerrado (c\u00f3digo %d; registro: build\\play\\stdout.txt).",
                 (int)(int32_t)code);
        EXPECT_EQ(drv::text(g_status), status);
    }
}

TEST_F(Game, SeedsTheUserDataOnceAndEmptiesTheLogEachStart)
{
    p.install_game();
    // The seed in build\saves\after-prologue includes an empty folder held by a .keep file, to
    // check that folders with no other content are copied too.
    p.write(L"build\\saves\\after-prologue\\save\\slot01.sav", "seed save");
    p.write(L"build\\saves\\after-prologue\\system.dat", "seed system");
    p.write(L"build\\saves\\after-prologue\\ajustes\\vac\u00edo\\.keep", "");
    p.write(L"build\\play\\userdata\\system.dat", "older system");  // no save yet: overwritten
    p.write(L"build\\play\\userdata\\m\u00edo.txt", "kept");
    open();

    ASSERT_TRUE(start("out first run"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(p.read(L"build\\play\\userdata\\save\\slot01.sav"), "seed save");
    EXPECT_EQ(p.read(L"build\\play\\userdata\\system.dat"), "seed system");
    EXPECT_TRUE(p.exists(L"build\\play\\userdata\\ajustes\\vac\u00edo\\.keep"));
    // A file in the user data that the seed does not have stays as it was.
    EXPECT_EQ(p.read(L"build\\play\\userdata\\m\u00edo.txt"), "kept");

    // once the user data holds a save, a changed seed is never copied again
    p.write(L"build\\saves\\after-prologue\\save\\slot01.sav", "new seed save");
    p.write(L"build\\saves\\after-prologue\\nuevo.dat", "new");
    p.write(L"build\\play\\userdata\\save\\slot01.sav", "player's progress");
    ASSERT_TRUE(start("out second run"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(p.read(L"build\\play\\userdata\\save\\slot01.sav"), "player's progress");
    // A file added to the seed is not copied either, so once a save exists no part of the seed is
    // copied.
    EXPECT_FALSE(p.exists(L"build\\play\\userdata\\nuevo.dat"));
    // The log holds only the second run's output: it is emptied at each start.
    EXPECT_EQ(timeless(p.read(L"build\\play\\stdout.txt")),
              "second run\n\r\nlauncher: the game exited after T s with code 0 (0x00000000): a normal end\r\n");
}

TEST_F(Game, WithoutSeedTheUserDataStartsEmpty)
{
    p.install_game();
    open();
    // The game waits for "go" for up to 20 s, so the folder is listed while the game runs.
    ASSERT_TRUE(start("wait-file go 20000"));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(p.at(L"build\\play\\userdata\\*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int entries = 0;
    // Counts every entry except "." and "..", the first one found included.
    do
        entries += wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..");
    while (FindNextFileW(h, &fd));
    FindClose(h);
    EXPECT_EQ(entries, 0);
    p.write(L"go", "");
    EXPECT_TRUE(ended());
}

TEST_F(Game, JugarWhileTheGameRunsDoesNothing)
{
    p.install_game();
    const std::string ini = "width = 1280\r\nheight = 720\r\n";
    p.write(L"config\\graphics.ini", ini);
    open();
    ASSERT_TRUE(start("out running\nwait-file go 20000"));
    HANDLE running = g_proc;
    // Waits until the game's output reached the log, so the log is known to be in its running
    // state.
    ASSERT_TRUE(drv::wait_until([&] { return p.read(L"build\\play\\stdout.txt") == "running\n"; }, 5000));
    // a change that any save would write
    SetWindowTextW(g_s[row_width].ctl, L"1600");
    {
        // The hook lives only for this press; no box may come from it.
        box_log boxes;
        command(204);
        EXPECT_TRUE(boxes.seen().empty());
    }
    // Jugar during a run saves nothing: the ini is the same as before, while the typed width stays
    // in its field.
    EXPECT_EQ(p.read(L"config\\graphics.ini"), ini);
    EXPECT_EQ(drv::text(g_s[row_width].ctl), L"1600") << "the change stays, unsaved";
    EXPECT_EQ(g_proc, running);
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "running\n");
    // Still one recorded run: no second game was started, and the log was not emptied.
    EXPECT_EQ(p.records(L"game").size(), 1u);
    EXPECT_EQ(drv::text(g_status), k_running);
    p.write(L"go", "");
    EXPECT_TRUE(ended());
}

TEST_F(Game, InvalidWidthStopsBeforeTheBuildCheck)
{
    p.install_game();
    open();
    // Without main.elf a build check would raise its own box, so a single width box shows that the
    // width was checked first.
    DeleteFileW(p.at(L"targets\\exefs\\main.elf").c_str());  // a build check would say so
    wchar_t wide[16];
    // One above the row's largest allowed value.
    swprintf(wide, 16, L"%d", g_s[row_width].imax + 1);
    SetWindowTextW(g_s[row_width].ctl, wide);
    box_log boxes;
    command(204);
    ASSERT_EQ(boxes.seen().size(), 1u);
    // rfind from 0 tests that the text starts with this sentence.
    EXPECT_EQ(boxes.seen()[0].text.rfind(L"El ancho de la ventana debe estar entre ", 0), 0u) << boxes.seen()[0].text;
    // Nothing is prepared for the run: build\play is not even made.
    EXPECT_FALSE(p.exists(L"build\\play"));
    EXPECT_TRUE(drv::enabled(g_play));
}

TEST_F(Game, LogThatCannotBeMadeStartsTheGameWithoutExitLine)
{
    p.install_game();
    // Writing a file inside stdout.txt makes stdout.txt a folder, so the log file cannot be
    // created.
    p.write(L"build\\play\\stdout.txt\\en medio", "");  // a folder where the log would go
    open();
    ASSERT_TRUE(start("exit 3"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(drv::text(g_status), L"El juego se ha cerrado (c\u00f3digo 3; registro: build\\play\\stdout.txt).");
    auto runs = p.records(L"game");
    ASSERT_EQ(runs.size(), 1u);
    // The game still runs and exits with 3, but its output did not go to the log file.
    EXPECT_NE(runs[0].std_out, L"disk");
    EXPECT_TRUE(runs[0].exited);
    EXPECT_EQ(runs[0].exit_code, 3u);
}

TEST_F(Game, LogRemovedWhileTheGameRunsGetsNoExitLine)
{
    p.install_game();
    open();
    // the game lets go of its output, so that the log can be removed while it runs (once
    // Wine's console host has let go of it too)
    ASSERT_TRUE(start("out before\nclose-output\nwait-file go 20000"));
    std::wstring log = p.at(L"build\\play\\stdout.txt");
    // Retried for up to 10 s, until every holder of the file has let go of it.
    ASSERT_TRUE(drv::wait_until([&] { return DeleteFileW(log.c_str()) != 0; }, 10000));
    ASSERT_TRUE(g_proc);
    p.write(L"go", "");
    ASSERT_TRUE(ended());
    // The exit line must not make the log file again; if it did, its text is shown with the
    // failure.
    EXPECT_FALSE(p.exists(L"build\\play\\stdout.txt")) << p.read(L"build\\play\\stdout.txt");
    EXPECT_EQ(drv::text(g_status), L"El juego se ha cerrado (c\u00f3digo 0; registro: build\\play\\stdout.txt).");
}

TEST_F(Game, HaveGameNamesWhatIsMissing)
{
    const std::wstring not_built =
        L"El juego a\u00fan no est\u00e1 compilado: abre Tarnwick con --build, o ejecuta python scripts/setup.py "
        L"--dump <tu volcado>";
    p.install_game();
    open();
    struct row {
        const wchar_t *remove;
        std::wstring message;
        const char *icon;
    } const k_rows[] = {
        {L"build\\game_native.exe", not_built, "information"},
        {L"build\\game.dll", not_built, "information"},
        {L"targets\\exefs\\main.elf", L"No se encuentra:\n" + p.at(L"targets\\exefs\\main.elf"), "error"},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.remove);
        // Reinstalled per row, so exactly one file is missing each time.
        p.install_game();
        DeleteFileW(p.at(r.remove).c_str());
        box_log boxes;
        EXPECT_EQ(have_game(), 0);
        one_box(boxes, TITLE_MSG, r.message, r.icon);
    }

    // a folder of the library's name counts as present
    p.install_game();
    DeleteFileW(p.at(L"build\\game.dll").c_str());
    CreateDirectoryW(p.at(L"build\\game.dll").c_str(), 0);
    box_log boxes;
    EXPECT_EQ(have_game(), 1);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(Game, GameThatCannotStartLeavesItsPreparations)
{
    p.install_game();
    // A text file in place of the program, so the start itself fails.
    p.write(L"build\\game_native.exe", "not a program");
    p.write(L"build\\saves\\after-prologue\\save\\slot01.sav", "seed");
    p.write(L"build\\play\\stdout.txt", "the last run's output");
    open();

    box_log boxes;
    command(204);
    one_box(boxes, TITLE_MSG, L"No se pudo iniciar build\\game_native.exe.", "error");
    EXPECT_EQ(g_proc, (HANDLE)0);
    EXPECT_TRUE(drv::enabled(g_play));
    EXPECT_EQ(drv::text(g_play), L"Jugar");
    EXPECT_EQ(p.read(L"build\\play\\userdata\\save\\slot01.sav"), "seed");
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "");
    // The variables set for the game stay in the launcher's own environment after a failed start.
    EXPECT_EQ(env(L"TROV_USERDATA"), p.at(L"build\\play\\userdata"));

    // no exit line is owed for a run that never began
    log_exit(0);
    EXPECT_EQ(p.read(L"build\\play\\stdout.txt"), "");
}

TEST_F(Game, CopyTreeCopiesEverythingAndOverwrites)
{
    std::wstring src = p.at(L"semilla \u00f1"), dst = p.at(L"destino \u00e9");
    // Content with NUL bytes, which must be copied byte for byte.
    p.write(L"semilla \u00f1\\save\\ranura 1\\datos.bin", std::string("\0\1\2", 3));
    p.write(L"semilla \u00f1\\save\\oculto.txt", "h");
    // Hidden and system attributes, so the copy must not skip such files.
    SetFileAttributesW((src + L"\\save\\oculto.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    fixture::folder_make(src + L"\\save\\ranura 1\\vac\u00eda");
    p.write(L"semilla \u00f1\\ra\u00edz.txt", "nuevo");
    // The old content is longer; the read must be exactly "nuevo", with no leftover tail.
    p.write(L"destino \u00e9\\ra\u00edz.txt", "viejo y m\xc3\xa1s largo");
    p.write(L"destino \u00e9\\propio.txt", "se queda");

    // Copies over an existing destination and returns 1.
    EXPECT_EQ(copy_tree(src.c_str(), dst.c_str()), 1);

    EXPECT_EQ(p.read(L"destino \u00e9\\save\\ranura 1\\datos.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(p.read(L"destino \u00e9\\save\\oculto.txt"), "h");
    EXPECT_TRUE(GetFileAttributesW((dst + L"\\save\\ranura 1\\vac\u00eda").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(p.read(L"destino \u00e9\\ra\u00edz.txt"), "nuevo");
    EXPECT_EQ(p.read(L"destino \u00e9\\propio.txt"), "se queda");

    // a source that cannot be listed leaves just the created destination
    EXPECT_EQ(copy_tree(p.at(L"no hay").c_str(), p.at(L"vac\u00edo").c_str()), 0);
    EXPECT_TRUE(p.exists(L"vac\u00edo"));
}

// A tree one of whose paths would not fit is not copied in part: a seed without its saves
// would leave a save folder behind, and the user data would never be seeded again.
TEST_F(Game, CopyTreeCopiesNothingWhenAPathWouldNotFit)
{
    std::wstring src = p.at(L"semilla");
    p.write(L"semilla\\system.dat", "s");
    p.write(L"semilla\\save\\partida larga.sav", "b");
    struct row {
        const char *what;
        size_t dst_len;  // the destination's length in characters
        bool copied;
    } const k_rows[] = {
        {"every path fits", 259 - 23, true},  // dst\save\partida larga.sav is 259 characters
        {"one path is a character too long", 259 - 22, false},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        // Builds a destination of exactly dst_len characters: root, a backslash and 'd's; root
        // must be shorter than dst_len - 1.
        std::wstring dst = p.root + L"\\" + std::wstring(r.dst_len - p.root.size() - 1, L'd');
        EXPECT_EQ(copy_tree(src.c_str(), dst.c_str()), (int)r.copied);
        // file_text is expected to give "" for a file that is not there.
        EXPECT_EQ(fixture::file_text(dst + L"\\save\\partida larga.sav"), r.copied ? "b" : "");
        EXPECT_EQ(fixture::file_exists(dst), r.copied) << "nothing at all is made";
        // Removed so the next row starts without the folder.
        fixture::tree_remove(dst);
    }
}

// Processes this one started, by program name (the tool consoles are not tracked by the launcher).
void end_children(const wchar_t *exe)
{
    // Looks at every process and ends those whose parent is this process and whose program name
    // matches, ignoring case, waiting up to 5 s for each.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe;
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        if (pe.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(pe.szExeFile, exe))
            continue;
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pe.th32ProcessID);
        if (h) {
            TerminateProcess(h, 1);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    }
    CloseHandle(snap);
}

class Tool : public Game {
protected:
    wchar_t comspec[MAX_PATH] = {};
    // Game has no SetUp of its own, so only the saved ComSpec is set up here.
    void SetUp() override { GetEnvironmentVariableW(L"ComSpec", comspec, MAX_PATH); }
    void TearDown() override
    {
        // a console of the system's cmd.exe waits for a key, and would hold the test run's output
        // open after a failure too
        end_children(L"cmd.exe");
        // Puts ComSpec back, or removes it when it was not set before (nullptr deletes the
        // variable).
        SetEnvironmentVariableW(L"ComSpec", comspec[0] ? comspec : nullptr);
        Game::TearDown();
    }
};

TEST_F(Tool, ConsoleCommandLineThroughComSpec)
{
    p.install_game();
    // the game stand-in records its command line and leaves at once ("/s" is no main.elf)
    std::wstring shell = p.at(L"consola de Jos\u00e9\\consola.exe");
    fixture::folder_make(p.at(L"consola de Jos\u00e9"));
    ASSERT_TRUE(CopyFileW(fixture::standin_game().c_str(), shell.c_str(), FALSE));
    SetEnvironmentVariableW(L"ComSpec", shell.c_str());
    open();

    command(202);
    // Waits until the one run is recorded and has ended.
    ASSERT_TRUE(drv::wait_until([&] { return p.records(L"game").size() == 1 && p.records(L"game")[0].exited; },
                                10000));
    fixture::standin_record r = p.records(L"game")[0];
    // The whole command after /c is wrapped in one pair of quotes, holding the window title, the
    // game with --pad-test, an empty line and a pause.
    EXPECT_EQ(r.cmdline, L"\"" + shell + L"\" /s /c \"title Probar mando & \"" + p.at(L"build\\game_native.exe") +
                             L"\" --pad-test & echo. & pause\"");
    EXPECT_EQ(r.cwd, p.at(L"build"));
    // A console tool does not take the game's place in g_proc.
    EXPECT_EQ(g_proc, (HANDLE)0) << "the console is not the game run";

    // A ComSpec that does not exist makes the start fail, which must show one error box.
    SetEnvironmentVariableW(L"ComSpec", p.at(L"no existe.exe").c_str());
    box_log boxes;
    command(201);
    one_box(boxes, TITLE_MSG, L"No se pudo iniciar la herramienta del mando.", "error");
}

TEST_F(Tool, WithoutComSpecTheConsoleIsCmd)
{
    p.install_game();
    SetEnvironmentVariableW(L"ComSpec", nullptr);
    open();
    command(201);
    ASSERT_TRUE(drv::wait_until([&] { return p.records(L"game").size() == 1 && p.records(L"game")[0].exited; },
                                20000));
    fixture::standin_record r = p.records(L"game")[0];
    EXPECT_EQ(r.args.size(), 3u);
    EXPECT_EQ(r.args.back(), L"1");
    EXPECT_EQ(r.cwd, p.at(L"build"));
    EXPECT_NE(p.read(L"config\\controllers.ini").find("[device Stand-in Pad]"), std::string::npos);
}

class Report : public Game {
protected:
    std::wstring zip;
    void SetUp() override
    {
        p.install_python();
        p.install_game();
        zip = p.at(L"tarnwick-report.zip");
    }
};

TEST_F(Report, MadeWithAnOldArchiveAndOfferedInExplorer)
{
    // A report from an earlier run is already there; it must not stop a new one from being made.
    p.write(L"tarnwick-report.zip", "an earlier report");
    p.script(L"report.py", "out nothing new");
    open();
    box_log boxes;
    command(210);
    one_box(boxes, TITLE_ASK,
            L"Informe creado:\n" + zip +
                L"\n\nContiene los registros y los datos de este PC, nada del juego. Env\u00eda ese archivo a quien "
                L"te ayude y cu\u00e9ntale qu\u00e9 pas\u00f3.\n\n\u00bfAbrir su carpeta?",
            "information");
    // The report box asks whether to open its folder; box_log answers No.
    EXPECT_TRUE(boxes.seen()[0].asks);
    EXPECT_EQ(drv::text(g_status), L"Informe creado: tarnwick-report.zip en la carpeta de Tarnwick.");
    auto runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 1u);
    // -I runs Python isolated from the user's environment variables and site folder.
    EXPECT_EQ(runs[0].cmdline, L"\"" + p.at(L"deps\\python\\python.exe") + L"\" -I \"" +
                                   p.at(L"scripts\\report.py") + L"\"");
}

TEST_F(Report, FailsWhenTheScriptFailsOrLeavesNoArchive)
{
    struct row {
        // Each row is a way for the report to fail: a non-zero exit after writing an archive, a
        // non-zero exit with an old archive present, and a zero exit with no archive.
        const char *scenario;
        bool old_archive;
    } const k_rows[] = {
        {"report\nexit 1", false},  // an archive written, but the script did not end well
        {"exit 2", true},
        {"out no archive", false},
    };
    open();
    SetWindowTextW(g_status, L"antes");
    for (const row &r : k_rows) {
        // Removed first so that the archive of an earlier row does not count.
        DeleteFileW(zip.c_str());
        if (r.old_archive)
            p.write(L"tarnwick-report.zip", "old");
        p.script(L"report.py", r.scenario);
        SCOPED_TRACE(r.scenario);
        box_log boxes;
        command(210);
        one_box(boxes, TITLE_MSG, L"No se pudo crear el informe (scripts\\report.py no termin\u00f3).", "error");
        // A failed report leaves the status line as it was.
        EXPECT_EQ(drv::text(g_status), L"antes");
    }
}

TEST_F(Report, WithoutPythonNothingRuns)
{
    open();
    // Clears the interpreter that startup found, so the report has no Python to run.
    g_python[0] = 0;
    box_log boxes;
    command(210);
    one_box(boxes, TITLE_MSG, L"No se encontr\u00f3 Python: el paquete constructor trae el suyo (deps\\python).",
            "error");
    EXPECT_TRUE(p.records(L"python").empty());
}

TEST_F(Report, WhileTheGameRunsReportAndSaveLeaveTheStatus)
{
    open();
    // The game waits for "go", so the report and the save happen while it runs.
    ASSERT_TRUE(start("wait-file go 20000"));
    {
        box_log boxes;
        command(210);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text.rfind(L"Informe creado:\n", 0), 0u);
    }
    EXPECT_TRUE(p.exists(L"tarnwick-report.zip"));
    EXPECT_EQ(drv::text(g_status), k_running);

    SetWindowTextW(g_s[row_width].ctl, L"1600");
    // Editing a field while the game runs does not replace the running status.
    EXPECT_EQ(drv::text(g_status), k_running);
    command(203);
    // Guardar does write the new width, and the status still says the game is running.
    EXPECT_NE(p.read(L"config\\graphics.ini").find("1600"), std::string::npos);
    EXPECT_EQ(drv::text(g_status), k_running);
    p.write(L"go", "");
    EXPECT_TRUE(ended());
}

}  // namespace
