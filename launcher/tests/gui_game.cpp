// The game start, its build check, the folder copy and the report's refusals, driven in the
// launcher's own window inside this process.
#include "tarnwick.h"
#include "driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring g_top;  // this run's folder of project roots

void put(const std::wstring &path, const std::string &data)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path.size();
    DWORD done;
    WriteFile(f, data.data(), (DWORD)data.size(), &done, 0);
    CloseHandle(f);
}

std::string get(const std::wstring &path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (f == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string s;
    char buf[4096];
    DWORD got;
    while (ReadFile(f, buf, sizeof buf, &got, 0) && got)
        s.append(buf, got);
    CloseHandle(f);
    return s;
}

bool there(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void dirs(const std::wstring &path)
{
    for (size_t i = 3; i <= path.size(); i++)
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), 0);
}

void wipe(const std::wstring &path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName, sub = path + L"\\" + name;
            if (name == L"." || name == L"..")
                continue;
            SetFileAttributesW(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                wipe(sub);
            else
                DeleteFileW(sub.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

std::wstring env(const wchar_t *name)
{
    wchar_t v[1024];
    DWORD n = GetEnvironmentVariableW(name, v, 1024);
    return n && n < 1024 ? v : L"<unset>";
}

// A project root with a blank and non-ASCII letters in its path; the launcher's window on it.
class Game : public ::testing::Test {
protected:
    std::wstring root;
    HWND main = 0;

    void SetUp() override
    {
        static int n;
        root = g_top + L"\\Juegos de Jos\u00e9 " + std::to_wstring(++n);
        dirs(root + L"\\scripts");
        put(root + L"\\scripts\\setup.py", "");
    }

    // the three files the built test looks for; the game program given as its bytes
    void built(const std::string &game)
    {
        dirs(root + L"\\build");
        dirs(root + L"\\targets\\exefs");
        put(root + L"\\build\\game_native.exe", game);
        put(root + L"\\build\\game.dll", "");
        put(root + L"\\targets\\exefs\\main.elf", "");
    }

    void open()
    {
        ASSERT_TRUE(startup(root.c_str(), L"x"));
        main = main_create(SW_SHOW);
        ASSERT_TRUE(main);
        // Until both views make them, the test stands in for "Jugar" and the status line.
        if (!g_play || !IsWindow(g_play))
            g_play = mk(L"BUTTON", L"Jugar", BS_OWNERDRAW, 466, 700, 300, 44, 204);
        if (!g_status || !IsWindow(g_status))
            g_status = mk(L"STATIC", L"", SS_LEFT, 14, 730, 700, 20, 0);
        drv::pump_for(100, loop_msg);
    }

    void TearDown() override
    {
        if (g_proc) {
            TerminateProcess(g_proc, 1);
            WaitForSingleObject(g_proc, 5000);
            CloseHandle(g_proc);
            g_proc = 0;
            log_exit(1);
        }
        if (main)
            DestroyWindow(main);
        drv::pump_for(50, loop_msg);
        wipe(root);
    }

    std::wstring build(const wchar_t *rel) const { return root + L"\\build\\" + rel; }
};

TEST_F(Game, HaveGameNamesWhatIsMissing)
{
    const std::wstring missing_game =
        L"El juego a\u00fan no est\u00e1 compilado: abre Tarnwick con --build, o ejecuta python scripts/setup.py "
        L"--dump <tu volcado>";
    open();
    struct row {
        const wchar_t *remove;  // below the root, after every file was made
        std::wstring message;
    } const k_rows[] = {
        {L"build\\game_native.exe", missing_game},
        {L"build\\game.dll", missing_game},
        {L"targets\\exefs\\main.elf", L"No se encuentra:\n" + root + L"\\targets\\exefs\\main.elf"},
    };
    for (const row &r : k_rows) {
        built("");
        DeleteFileW((root + L"\\" + r.remove).c_str());
        drv::msgbox_answer box(TITLE_MSG, IDOK);
        EXPECT_EQ(have_game(), 0) << r.remove;
        EXPECT_TRUE(box.wait()) << r.remove;
        EXPECT_EQ(box.message(), r.message);
    }

    // folders of those names count as present
    built("");
    DeleteFileW(build(L"game.dll").c_str());
    CreateDirectoryW(build(L"game.dll").c_str(), 0);
    drv::msgbox_answer none(TITLE_MSG, IDOK, 1000);
    EXPECT_EQ(have_game(), 1);
    EXPECT_FALSE(none.wait());
}

TEST_F(Game, CopyTreeCopiesEverythingAndOverwrites)
{
    std::wstring src = root + L"\\semilla \u00f1", dst = root + L"\\destino \u00e9";
    dirs(src + L"\\save\\ranura 1\\vac\u00eda");
    put(src + L"\\save\\ranura 1\\datos.bin", std::string("\0\1\2", 3));
    put(src + L"\\save\\oculto.txt", "h");
    SetFileAttributesW((src + L"\\save\\oculto.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    put(src + L"\\ra\u00edz.txt", "nuevo");
    dirs(dst);
    put(dst + L"\\ra\u00edz.txt", "viejo y m\xc3\xa1s largo");
    put(dst + L"\\propio.txt", "se queda");

    copy_tree(src.c_str(), dst.c_str());

    EXPECT_EQ(get(dst + L"\\save\\ranura 1\\datos.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(get(dst + L"\\save\\oculto.txt"), "h");
    EXPECT_TRUE(GetFileAttributesW((dst + L"\\save\\ranura 1\\vac\u00eda").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(get(dst + L"\\ra\u00edz.txt"), "nuevo");
    EXPECT_EQ(get(dst + L"\\propio.txt"), "se queda");

    // a source that cannot be listed leaves just the created destination
    copy_tree((root + L"\\no hay").c_str(), (root + L"\\vac\u00edo").c_str());
    EXPECT_TRUE(there(root + L"\\vac\u00edo"));
}

TEST_F(Game, GameThatCannotStartLeavesItsPreparations)
{
    built("not a program");
    dirs(build(L"saves\\after-prologue\\save"));
    put(build(L"saves\\after-prologue\\save\\slot0.dat"), "seed");
    dirs(build(L"play"));
    put(build(L"play\\stdout.txt"), "the last run's output");
    open();

    drv::msgbox_answer box(TITLE_MSG, IDOK);
    play();
    EXPECT_TRUE(box.wait());
    EXPECT_EQ(box.message(), L"No se pudo iniciar build\\game_native.exe.");
    EXPECT_EQ(g_proc, (HANDLE)0);
    EXPECT_TRUE(drv::enabled(g_play));
    EXPECT_EQ(drv::text(g_play), L"Jugar");
    EXPECT_EQ(get(build(L"play\\userdata\\save\\slot0.dat")), "seed");
    EXPECT_EQ(get(build(L"play\\stdout.txt")), "");
    EXPECT_EQ(env(L"TROV_USERDATA"), build(L"play\\userdata"));
    EXPECT_EQ(env(L"TROV_ROMFS"), root + L"\\targets\\romfs");

    // no exit line is owed for a run that never began
    log_exit(0);
    EXPECT_EQ(get(build(L"play\\stdout.txt")), "");
}

TEST_F(Game, JugarWhileTheGameRunsDoesNothing)
{
    built("not a program");
    dirs(build(L"play"));
    put(build(L"play\\stdout.txt"), "running game's output");
    open();
    // a game that never ends, as far as the poll can tell
    HANDLE running = CreateEventW(0, TRUE, FALSE, 0);
    g_proc = running;
    drv::msgbox_answer none(TITLE_MSG, IDOK, 1000);
    play();
    EXPECT_FALSE(none.wait());
    EXPECT_EQ(g_proc, running);
    EXPECT_EQ(get(build(L"play\\stdout.txt")), "running game's output");
    EXPECT_FALSE(there(build(L"play\\userdata")));
    g_proc = 0;
    CloseHandle(running);
}

TEST_F(Game, ToolsAndReportRefuseWhatTheyLack)
{
    open();
    {
        drv::msgbox_answer box(TITLE_MSG, IDOK);
        run_tool(L"--pad-test", L"Probar mando");
        EXPECT_TRUE(box.wait());
        EXPECT_EQ(box.message().rfind(L"El juego a\u00fan no est\u00e1 compilado: ", 0), 0u) << box.message();
    }
    g_python[0] = 0;
    drv::msgbox_answer box(TITLE_MSG, IDOK);
    make_report(main);
    EXPECT_TRUE(box.wait());
    EXPECT_EQ(box.message(), L"No se encontr\u00f3 Python: el paquete constructor trae el suyo (deps\\python).");
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    g_top = std::wstring(tmp) + L"tarnwick-game-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(g_top.c_str(), 0);
    int r = RUN_ALL_TESTS();
    RemoveDirectoryW(g_top.c_str());
    return r;
}
