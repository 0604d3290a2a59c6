// The stand-ins do what their README promises: they are started here the way
// the launcher starts them, and their output, exit codes, files and records
// are read back.
#include <gtest/gtest.h>

#include "child.h"
#include "project.h"

#include <windows.h>

using namespace fixture;

namespace {

std::wstring setup_cmd(const project &p, const std::wstring &python, const std::wstring &args)
{
    // This is the launcher's form: quoted python, "-u", the quoted script, then any arguments. The
    // default-build test compares the recorded command line with it exactly.
    return quote(python) + L" -u " + quote(p.at(L"scripts\\setup.py")) + (args.empty() ? L"" : L" " + args);
}

// This overwrites scripts\setup.py with the scenario and runs it with a 20 s limit. As the
// expected strings show, stdout and stderr come back together in one string.
std::string run_setup(const project &p, const std::string &scenario, unsigned long &code)
{
    p.script(L"setup.py", scenario);
    return run(setup_cmd(p, p.install_python(), L""), p.root, 20000, code);
}

bool process_alive(unsigned long pid)
{
    // OpenProcess fails once the process id no longer exists. A zero-time wait that times out
    // means the process is still running.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return false;
    bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

bool wait_until(bool (*cond)(const project &), const project &p, unsigned long ms)
{
    for (DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms; Sleep(20))
        if (cond(p))
            return true;
    // One last check after the deadline, so a condition that turns true at the very end still
    // counts.
    return cond(p);
}

}  // namespace

struct output_case {
    const char *scenario;
    std::string output;
    unsigned long code;
};

TEST(PythonStandin, OutputScenariosGiveExactBytesAndExitCodes)
{
    // The C escapes give the scenario text such as \xc3\xa9, which unescape turns into bytes.
    // "exit 0xC0000005" stops before "out never". Step numbers above 10 still print, with their
    // own label.
    const output_case k_cases[] = {
        {"raw a\\rb\\n", "a\rb\n", 0},
        {"out caf\\xc3\\xa9\nraw \\xff\\xfeend", "caf\xc3\xa9\n\xff\xfe" "end", 0},
        {"err on stderr\nout on stdout", "on stderr\non stdout\n", 0},
        {"step 7\nok 7\nfail 3\nstep 11", "[7/10] compile ...\n[7/10] compile: ok\n"
                                          "[3/10] convert program files: FAILED\n[11/10] extra step ...\n", 0},
        {"# a comment\n\n   out indented\nout  two blanks", "indented\n two blanks\n", 0},
        {"out C:\\Juegos\\\\new", "C:\\Juegos\\new\n", 0},
        {"raw x\nexit 0xC0000005\nout never", "x", 0xC0000005},
        {"exit 3", "", 3},
        {"out before\nfrobnicate", "before\nstand-in: unknown directive 'frobnicate' on line 2\n", 70},
    };
    project p;
    // One project serves every case. Each run replaces setup.py, and stale records do not matter
    // here.
    for (const output_case &c : k_cases) {
        unsigned long code = 0;
        std::string out = run_setup(p, c.scenario, code);
        EXPECT_EQ(out, c.output) << c.scenario;
        EXPECT_EQ(code, c.code) << c.scenario;
    }
}

TEST(PythonStandin, LongLinesAndFloodsArriveWhole)
{
    project p;
    unsigned long code = 1;
    // 10000 fill bytes plus the newline from "raw \n" make 10001 bytes, and the last ten fill
    // bytes are one whole pattern.
    std::string out = run_setup(p, "fill 10000 0123456789\nraw \\n", code);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(out.size(), 10001u);
    EXPECT_EQ(out.substr(9990), "0123456789\n");

    out = run_setup(p, "flood 2000 99", code);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(out.size(), 2000u * 100);
    EXPECT_EQ(out.substr(0, 4), "1 xx");
    EXPECT_EQ(out.substr(1999 * 100, 6), "2000 x");
    EXPECT_EQ(out.back(), '\n');
}

TEST(PythonStandin, MissingScriptFailsLikePython)
{
    project p;
    DeleteFileW(p.at(L"scripts\\setup.py").c_str());
    unsigned long code = 0;
    std::string out = run(setup_cmd(p, p.install_python(), L""), p.root, 20000, code);
    EXPECT_EQ(code, 2u);
    EXPECT_NE(out.find("[Errno 2] No such file or directory"), std::string::npos) << out;
}

TEST(PythonStandin, DefaultBuildMakesOutputsStateAndRecord)
{
    project p;
    std::wstring python = p.install_python();
    // The dump folder name holds characters outside ASCII, so the checks on args, records and JSON
    // below test every conversion between UTF-16 and UTF-8.
    std::wstring dump = p.make_dump(L"Volcado de Quillmere Ñ", true);
    // The child inherits this process's environment, so the mark must show up in its record.
    SetEnvironmentVariableW(L"TARNWICK_STANDIN_MARK", L"José ñ\u2713");
    unsigned long code = 1;
    std::string out = run(setup_cmd(p, python, L"--dump " + quote(dump)), p.root, 30000, code);
    SetEnvironmentVariableW(L"TARNWICK_STANDIN_MARK", nullptr);
    EXPECT_EQ(code, 0u) << out;

    // Every step starts, then ends well, in order.
    size_t at = 0;
    for (int n = 1; n <= 10; n++) {
        std::string mark = "[" + std::to_string(n) + "/10] ";
        at = out.find(mark, at);
        ASSERT_NE(at, std::string::npos) << n;
        // The four bytes before the line's newline hold the suffix. The second search starts at at
        // + 1, so it finds the closing line of the same step, not the opening one again.
        EXPECT_EQ(out.substr(out.find('\n', at) - 4, 4), " ...") << n;
        at = out.find(mark, at + 1);
        ASSERT_NE(at, std::string::npos) << n;
        EXPECT_EQ(out.substr(out.find('\n', at) - 4, 4), ": ok") << n;
    }

    std::string game, standin;
    ASSERT_TRUE(read_file(p.at(L"build\\game_native.exe"), game));
    ASSERT_TRUE(read_file(standin_game(), standin));
    EXPECT_EQ(game, standin);
    EXPECT_TRUE(p.exists(L"build\\game.dll"));
    EXPECT_TRUE(p.exists(L"targets\\exefs\\main.elf"));
    EXPECT_EQ(p.read(L"targets\\exefs\\main"), "stand-in dump file exefs\\main\n");
    EXPECT_TRUE(p.exists(L"targets\\sysdata\\fonts\\FontStandard.ttf"));
    EXPECT_EQ(p.read(L"build\\launcher_art.bmp").substr(0, 2), "BM");
    EXPECT_EQ(p.read(L"build\\quillmere2.ico").substr(0, 4), std::string("\0\0\1\0", 4));
    EXPECT_EQ(p.read(L"build\\logs\\07-compile.log"), "20 units compiled\n");

    std::string log = p.read(L"build\\logs\\compile.log");
    EXPECT_EQ(log.substr(0, 6), "[1/20]");
    EXPECT_NE(log.rfind("\n[20/20] "), std::string::npos) << log;

    // "dump" as Python's json module writes it: \u escapes, doubled backslashes.
    std::string json;
    for (wchar_t c : dump) {
        char u[8];
        snprintf(u, sizeof u, c >= 0x7F ? "\\u%04x" : "%c", (unsigned)c);
        json += c == L'\\' ? "\\\\" : u;
    }
    EXPECT_EQ(p.read(L"build\\setup_state.json"), "{\n  \"dump\": \"" + json + "\",\n  \"mods\": \"none\"\n}\n");

    std::vector<standin_record> runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 1u);
    const standin_record &r = runs[0];
    EXPECT_EQ(r.cmdline, setup_cmd(p, python, L"--dump " + quote(dump)));
    // The arguments are, in order: the interpreter, -u, the script, --dump, and the dump path.
    ASSERT_EQ(r.args.size(), 5u);
    EXPECT_EQ(r.args[1], L"-u");
    EXPECT_EQ(r.args[2], p.at(L"scripts\\setup.py"));
    EXPECT_EQ(r.args[4], dump);
    EXPECT_EQ(r.cwd, p.root);
    EXPECT_EQ(r.std_in, L"char");
    EXPECT_EQ(r.std_out, L"pipe");
    EXPECT_EQ(r.env_value(L"TARNWICK_STANDIN_MARK"), L"José ñ\u2713");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0u);

    // A rebuild without arguments keeps the dump it was given before.
    std::string before = p.read(L"build\\setup_state.json");
    // No --dump this time. The state file must stay byte for byte the same as before.
    run(setup_cmd(p, python, L""), p.root, 30000, code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(p.read(L"build\\setup_state.json"), before);
}

TEST(PythonStandin, BadDumpFailsStepTwo)
{
    project p;
    std::wstring dump = p.make_dump();
    // Without exefs\main, step 2 fails. The build exits 1, no step 3 line appears, and no game.dll
    // is made.
    DeleteFileW((dump + L"\\exefs\\main").c_str());
    unsigned long code = 0;
    std::string out = run(setup_cmd(p, p.install_python(), L"--dump " + quote(dump)), p.root, 30000, code);
    EXPECT_EQ(code, 1u);
    EXPECT_NE(out.find("[2/10] check your dump: FAILED\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[3/10]"), std::string::npos);
    EXPECT_FALSE(p.exists(L"build\\game.dll"));
}

TEST(PythonStandin, CompileCountersAppearWhileTheScriptWaits)
{
    project p;
    // The quotes let the waited-for path hold a blank. The counters go to compile.log, but only
    // the step line reaches the output.
    p.script(L"setup.py", "step 7\ncompile 5 0\nwait-file \"go now\"\nok 7\nexit 4");
    child c;
    ASSERT_TRUE(c.start(setup_cmd(p, p.install_python(), L""), p.root));
    ASSERT_TRUE(wait_until([](const project &q) { return q.read(L"build\\logs\\compile.log").find("[5/5]") !=
                                                              std::string::npos; },
                           p, 10000));
    // This pause leaves time for any stray output to arrive before the exact comparison. Since the
    // script is still blocked, the step line must have reached the pipe unbuffered.
    Sleep(200);
    EXPECT_TRUE(c.running());
    EXPECT_EQ(c.output(), "[7/10] compile ...\n");
    EXPECT_EQ(p.read(L"build\\logs\\compile.log"),
              "[1/5] cc unit001.cpp\n[2/5] cc unit002.cpp\n[3/5] cc unit003.cpp\n"
              "[4/5] cc unit004.cpp\n[5/5] cc unit005.cpp\n");
    p.write(L"go now", "");
    ASSERT_TRUE(c.wait(10000));
    EXPECT_EQ(c.exit_code(), 4u);
    EXPECT_EQ(c.output(), "[7/10] compile ...\n[7/10] compile: ok\n");
}

TEST(PythonStandin, SpawnedGrandchildHoldsThePipeUntilTheJobEnds)
{
    project p;
    // With no number, "spawn" gives a sleeper that never wakes up, and it inherits the output
    // pipe.
    p.script(L"setup.py", "out started\nspawn\nexit 0");
    child c;
    ASSERT_TRUE(c.start(setup_cmd(p, p.install_python(), L""), p.root));
    // wait fails even though the child has exited, because the grandchild keeps the pipe open.
    EXPECT_FALSE(c.wait(1500));  // the grandchild still holds the output pipe
    EXPECT_FALSE(c.running());
    EXPECT_EQ(c.exit_code(), 0u);

    // Record 0 is the parent. Record 1 is the grandchild, which has no exit line because it is
    // still asleep.
    std::vector<standin_record> runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].spawned.size(), 1u);
    unsigned long grandchild = runs[0].spawned[0];
    EXPECT_EQ(runs[1].pid, grandchild);
    EXPECT_EQ(runs[1].args[1], L"--standin-sleep");
    EXPECT_FALSE(runs[1].exited);
    EXPECT_TRUE(process_alive(grandchild));

    // As the last check shows, killing the child ends the grandchild too.
    c.kill();
    EXPECT_TRUE(c.wait(5000));
    EXPECT_EQ(c.output(), "started\n");
    EXPECT_FALSE(process_alive(grandchild));
}

TEST(PythonStandin, ClosedOutputEndsThePipeWhileTheScriptRuns)
{
    project p;
    p.script(L"setup.py", "out last words\nclose-output\nwait-file go\nexit 5");
    child c;
    ASSERT_TRUE(c.start(setup_cmd(p, p.install_python(), L""), p.root));
    // The pipe ends while the script is still blocked waiting for "go". The exit code only arrives
    // after that file is written.
    ASSERT_TRUE(c.wait_output(10000));
    EXPECT_TRUE(c.running());
    EXPECT_EQ(c.output(), "last words\n");
    p.write(L"go", "");
    ASSERT_TRUE(c.wait(10000));
    EXPECT_EQ(c.exit_code(), 5u);
}

TEST(PythonStandin, DetachedGrandchildLetsTheOutputEnd)
{
    project p;
    p.script(L"setup.py", "spawn-detached 60000\nexit 3");
    child c;
    ASSERT_TRUE(c.start(setup_cmd(p, p.install_python(), L""), p.root));
    ASSERT_TRUE(c.wait(10000));
    EXPECT_EQ(c.exit_code(), 3u);
    // The grandchild writes its record after it starts, and that may happen after the parent has
    // exited, so the test waits for the second record.
    ASSERT_TRUE(wait_until([](const project &q) { return q.records(L"python").size() == 2; }, p, 10000));
    std::vector<standin_record> runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].spawned.size(), 1u);
    EXPECT_TRUE(process_alive(runs[0].spawned[0]));
    // The parent has already exited, yet kill still ends the detached grandchild after a short
    // while.
    c.kill();
    Sleep(300);
    EXPECT_FALSE(process_alive(runs[0].spawned[0]));
}

TEST(PythonStandin, TreeAnswersFromTheModsFolderAndTheRebuildRecordsItsSignature)
{
    project p;
    std::wstring python = p.install_python();
    p.sample_mods();
    // This covers a ";" comment line, a trailing comment after a value, keys in mixed case, and a
    // "::" key that switches one block of one file.
    p.write(L"config\\mods.ini", "; comment\r\n[mods]\r\nroto = off\r\nVacío=off\r\n"
                                 "Arranque rápido\\exefs\\SPEED.pchtxt::Skip intro = on ; mine\r\n"
                                 "Texturas HD = off\r\n");
    std::wstring cmd = quote(python) + L" -I " + quote(p.at(L"scripts\\pchtxt.py")) + L" tree " +
                       quote(p.at(L"mods")) + L"  " + quote(L"--ini=" + p.at(L"config\\mods.ini"));
    unsigned long code = 1;
    std::string out = run(cmd, p.root, 20000, code);
    EXPECT_EQ(code, 0u);
    // The signature is everything after the last "state\t", minus the final newline.
    std::string sig = out.substr(out.rfind("state\t") + 6);
    sig.pop_back();
    EXPECT_EQ(sig.substr(0, 7), "code-5-");
    EXPECT_EQ(out,
              "mod\tArranque rápido\t1\tArranque rápido\n"
              "info\tArranque rápido\tArranca más rápido y se salta la intro.  Por Núñez.\n"
              "file\tArranque rápido/exefs/speed.pchtxt\t1\texefs/speed.pchtxt\n"
              "block\tArranque rápido/exefs/speed.pchtxt :: Fast Boot\t1\t1\t2\tFast Boot\n"
              "block\tArranque rápido/exefs/speed.pchtxt :: Skip intro\t1\t0\t1\tSkip intro\n"
              "block\tArranque rápido/exefs/speed.pchtxt :: #3\t1\t1\t1\t#3\n"
              "mod\tMezcla\t1\tMezcla\t\tromfs\n"
              "file\tMezcla/exefs/cámara.pchtxt\t1\texefs/cámara.pchtxt\n"
              "block\tMezcla/exefs/cámara.pchtxt :: Cámara libre\t1\t1\t1\tCámara libre\n"
              "mod\tRoto\t0\tRoto\n"
              "file\tRoto/exefs/bad.pchtxt\t1\texefs/bad.pchtxt\t"
              "línea 3: no es un parche (offset y bytes en hexadecimal)\n"
              "block\tRoto/exefs/bad.pchtxt :: Broken\t1\t1\t1\tBroken\n"
              "mod\tsuelto.pchtxt\t1\tsuelto.pchtxt\n"
              "block\tsuelto.pchtxt :: Loose fix\t1\t1\t1\tLoose fix\n"
              "mod\tTexturas HD\t0\tTexturas HD\t\tromfs-only\n"
              "mod\tVacío\t0\tVacío\tno contiene parches (.pchtxt, .ips) ni una carpeta romfs\n"
              "state\t" + sig + "\n");

    // RomFS-only switches leave the signature alone; code switches change it.
    p.write(L"config\\mods.ini", p.read(L"config\\mods.ini") + "Texturas HD = on\r\n");
    // The offset from the first output still fits, because switching Texturas HD from 0 to 1 keeps
    // the text before "state" the same length.
    EXPECT_EQ(run(cmd, p.root, 20000, code).substr(out.rfind("state\t")), "state\t" + sig + "\n");
    // A "[Mods]" header in different case still counts: turning suelto.pchtxt off moves the prefix
    // from code-5- to code-4-.
    p.write(L"config\\mods.ini", p.read(L"config\\mods.ini") + "[Mods]\r\nsuelto.pchtxt = off\r\n");
    std::string other = run(cmd, p.root, 20000, code);
    EXPECT_EQ(other.substr(other.rfind("state\t"), 13), "state\tcode-4-");

    // A rebuild with no --dump writes only the mods signature into the state file.
    run(setup_cmd(p, python, L""), p.root, 30000, code);
    EXPECT_EQ(code, 0u);
    std::string sig4 = other.substr(other.rfind("state\t") + 6);
    sig4.pop_back();
    EXPECT_EQ(p.read(L"build\\setup_state.json"), "{\n  \"mods\": \"" + sig4 + "\"\n}\n");

    // An unusable mod switched on: "error" with a message, and the build stops at its mods step.
    p.write(L"config\\mods.ini", "[mods]\r\nVacío = off\r\n");
    std::string bad = run(cmd, p.root, 20000, code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(bad.substr(bad.rfind("state\t")),
              "state\terror\t«Roto/exefs/bad.pchtxt» no se puede usar (línea 3: no es un parche (offset y bytes "
              "en hexadecimal)): apágalo o quítalo de mods\\.\n");
    out = run(setup_cmd(p, python, L""), p.root, 30000, code);
    EXPECT_EQ(code, 1u);
    EXPECT_NE(out.find("[4/10] apply code mods: FAILED\n"), std::string::npos) << out;
}

TEST(PythonStandin, ReportWritesTheArchive)
{
    project p;
    unsigned long code = 1;
    run(quote(p.install_python()) + L" -I " + quote(p.at(L"scripts\\report.py")), p.root, 20000, code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(p.read(L"tarnwick-report.zip").substr(0, 4), "PK\x05\x06");
    std::vector<standin_record> runs = p.records(L"python");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args[1], L"-I");
}

TEST(GameStandin, FollowsMainElfAndRecordsItsStart)
{
    project p;
    // The 0xC0000005 exit code must reach both the caller and the record unchanged.
    p.install_game("out hello\nerr oops\nout hdr: scRGB 1000 nits\nexit 0xC0000005");
    SetEnvironmentVariableW(L"TROV_ROMFS", p.at(L"targets\\romfs").c_str());
    unsigned long code = 0;
    // The working folder is build\, and the recorded cwd must match it.
    std::wstring cmd = quote(p.at(L"build\\game_native.exe")) + L" " + quote(p.at(L"targets\\exefs\\main.elf"));
    std::string out = run(cmd, p.at(L"build"), 20000, code);
    SetEnvironmentVariableW(L"TROV_ROMFS", nullptr);
    EXPECT_EQ(out, "hello\noops\nhdr: scRGB 1000 nits\n");
    EXPECT_EQ(code, 0xC0000005u);
    std::vector<standin_record> runs = p.records(L"game");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cmdline, cmd);
    EXPECT_EQ(runs[0].cwd, p.at(L"build"));
    EXPECT_EQ(runs[0].env_value(L"TROV_ROMFS"), p.at(L"targets\\romfs"));
    EXPECT_EQ(runs[0].exit_code, 0xC0000005u);
}

TEST(GameStandin, DefaultRunPrintsHdrLinesAndKeepsASave)
{
    project p;
    p.install_game();
    SetEnvironmentVariableW(L"TROV_USERDATA", p.at(L"build\\play\\userdata").c_str());
    unsigned long code = 1;
    std::string out = run(quote(p.at(L"build\\game_native.exe")) + L" " + quote(p.at(L"targets\\exefs\\main.elf")),
                          p.at(L"build"), 20000, code);
    SetEnvironmentVariableW(L"TROV_USERDATA", nullptr);
    EXPECT_EQ(code, 0u);
    // The default game run prints HDR lines and keeps a save under TROV_USERDATA.
    EXPECT_NE(out.find("\nhdr: SELFTEST"), std::string::npos) << out;
    EXPECT_NE(out.find("\nhdr: off (SDR output, stand-in)\n"), std::string::npos) << out;
    EXPECT_TRUE(p.exists(L"build\\play\\userdata\\save\\stand-in.sav"));
}

TEST(GameStandin, PadMapWritesOneDeviceSectionAndKeepsTheRest)
{
    project p;
    p.install_game();
    p.write(L"config\\controllers.ini", "[general]\r\nlayout = auto\r\n");
    std::wstring cmd = quote(p.at(L"build\\game_native.exe")) + L" --pad-map 1";
    unsigned long code = 1;
    // Two runs check that a second mapping replaces its device section instead of adding another
    // one.
    run(cmd, p.at(L"build"), 20000, code);
    EXPECT_EQ(code, 0u);
    run(cmd, p.at(L"build"), 20000, code);
    std::string ini = p.read(L"config\\controllers.ini");
    EXPECT_EQ(ini.substr(0, 49), "[general]\r\nlayout = auto\r\n[device Stand-in Pad]\r\n");
    // find and rfind agree only when "[device" appears exactly once.
    EXPECT_EQ(ini.find("[device"), ini.rfind("[device"));
    EXPECT_NE(ini.find("\r\nzr = button 7\r\n"), std::string::npos) << ini;
}
