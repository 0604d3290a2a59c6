// Building as a user meets it: the real Tarnwick.exe in a project that is not built yet, the
// Python stand-in as the build script, and what happens to the script when the launcher goes.
#include "app.h"
#include "project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct build_app {
    fixture::project p;
    e2e::app a;
    std::wstring dump;

    bool start(const std::string &scenario, const e2e::env_changes &env = {})
    {
        p.install_python();
        p.script(L"setup.py", scenario);
        if (dump.empty())
            dump = p.make_dump();
        return a.start(p.root, L"", env);
    }
    HWND ctl(int id) const { return GetDlgItem(a.main(), id); }
    std::wstring text(int id) const { return drv::text(ctl(id)); }
    void build()
    {
        SendMessageW(ctl(400), WM_SETTEXT, 0, (LPARAM)dump.c_str());
        drv::click(ctl(402));
    }
    // The script's process and the grandchild it started, once it has said so.
    bool tree(HANDLE &child, HANDLE &grandchild)
    {
        if (!drv::wait_until([&] { return text(405).find(L"started") != std::wstring::npos; }, 20000))
            return false;
        std::vector<fixture::standin_record> recs = p.records(L"python");  // the script's run first
        if (recs.empty() || recs[0].spawned.size() != 1)
            return false;
        child = OpenProcess(SYNCHRONIZE, FALSE, recs[0].pid);
        grandchild = OpenProcess(SYNCHRONIZE, FALSE, recs[0].spawned[0]);
        return child && grandchild;
    }
};

bool ended(HANDLE h)
{
    bool gone = WaitForSingleObject(h, 10000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

}  // namespace

TEST(BuildApp, GoodBuildOpensTheSettingsWithTheScriptsEnvironment)
{
    build_app b;
    ASSERT_TRUE(b.start("build 5", {{L"PYTHONHOME", L"C:\\otro"}, {L"GLSLANG_ROOT", L"C:\\g"},
                                    {L"PYTHONNOUSERSITE", nullptr}, {L"TROV_SCRIPT", L"x"}}));
    EXPECT_EQ(b.text(207), L"Elige tu carpeta de volcado y pulsa Compilar.");
    b.build();
    ASSERT_TRUE(drv::wait_until([&] { return b.ctl(204) != nullptr; }, 60000)) << "Jugar appears";
    EXPECT_FALSE(b.ctl(400));
    std::wstring status = b.text(207);
    EXPECT_EQ(status.substr(0, 19), L"Compilado en 0 min ");
    EXPECT_NE(status.find(L" s. Listo: pulsa Jugar."), std::wstring::npos);
    EXPECT_EQ(drv::text(b.a.main()), L"Olvenar Tarnwick") << "the title stays as start-up set it";

    std::vector<fixture::standin_record> recs = b.p.records(L"python");
    ASSERT_EQ(recs.size(), 1u);
    const fixture::standin_record &r = recs[0];
    EXPECT_EQ(r.cmdline, L"\"" + b.p.at(L"deps\\python\\python.exe") + L"\" -u \"" + b.p.root +
                             L"\\scripts\\setup.py\" --dump \"" + b.dump + L"\"");
    EXPECT_FALSE(r.has_env(L"PYTHONHOME"));
    EXPECT_FALSE(r.has_env(L"GLSLANG_ROOT"));
    EXPECT_FALSE(r.has_env(L"TROV_SCRIPT"));
    EXPECT_EQ(r.env_value(L"PYTHONNOUSERSITE"), L"1");
    EXPECT_EQ(r.env_value(L"PYTHONIOENCODING"), L"utf-8");
    EXPECT_EQ(r.env_value(L"PYTHONUNBUFFERED"), L"1");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0u);

    PostMessageW(b.a.main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(b.a.wait_exit(10000));
}

TEST(BuildApp, FailedBuildLeavesTheDumpForTheNextStart)
{
    build_app b;
    ASSERT_TRUE(b.start("step 1\nok 1\nstep 2\nstate\nfail 2\nexit 1"));
    b.build();
    ASSERT_TRUE(drv::wait_until([&] { return b.text(207).find(L"se detuvo") != std::wstring::npos; }, 20000));
    EXPECT_EQ(b.text(421).substr(0, 1), L"\u2717");
    PostMessageW(b.a.main(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(b.a.wait_exit(10000));

    // setup_state.json holds the folder as the script's JSON writes it (\u escapes for "\u00d1");
    // the next start reads it back into the path.
    ASSERT_NE(b.p.read(L"build\\setup_state.json").find("\\u00d1"), std::string::npos);
    e2e::app again;
    ASSERT_TRUE(again.start(b.p.root));
    EXPECT_EQ(drv::text(GetDlgItem(again.main(), 400)), b.dump);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(again.main(), 402)));
    PostMessageW(again.main(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(again.wait_exit(10000));
}

TEST(BuildApp, ClosingDuringABuildEndsTheScriptsTree)
{
    build_app b;
    ASSERT_TRUE(b.start("spawn\nout started\nsleep 60000"));
    b.build();
    HANDLE child = 0, grandchild = 0;
    ASSERT_TRUE(b.tree(child, grandchild));
    PostMessageW(b.a.main(), WM_CLOSE, 0, 0);
    EXPECT_EQ(b.a.answer(L"Tarnwick", IDNO),
              L"\u00bfDetener la compilaci\u00f3n? Los pasos ya terminados se conservan.");
    Sleep(500);
    EXPECT_FALSE(b.a.wait_exit(0));
    EXPECT_EQ(WaitForSingleObject(child, 0), (DWORD)WAIT_TIMEOUT) << "No: the build goes on";
    PostMessageW(b.a.main(), WM_CLOSE, 0, 0);
    b.a.answer(L"Tarnwick", IDYES);
    EXPECT_TRUE(b.a.wait_exit(10000));
    EXPECT_EQ(b.a.exit_code(), 0u);
    EXPECT_TRUE(ended(child));
    EXPECT_TRUE(ended(grandchild));
}

TEST(BuildApp, LauncherEndingAbruptlyTakesTheBuildWithIt)
{
    build_app b;
    ASSERT_TRUE(b.start("spawn\nout started\nsleep 60000"));
    b.build();
    HANDLE child = 0, grandchild = 0;
    ASSERT_TRUE(b.tree(child, grandchild));
    HANDLE launcher = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, b.a.pid());
    ASSERT_TRUE(launcher);
    TerminateProcess(launcher, 9);
    CloseHandle(launcher);
    EXPECT_TRUE(b.a.wait_exit(10000));
    EXPECT_TRUE(ended(child)) << "the job closed with the launcher";
    EXPECT_TRUE(ended(grandchild));
}
