// The build view in-process: its controls, the dump check over real folders, the prefill from
// setup_state.json, dropped folders, and builds by the Python stand-in from start to either end.
#include "tarnwick.h"
#include "driver.h"
#include "log_rule.h"
#include "project.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::wstring k_ready = L"Elige tu carpeta de volcado y pulsa Compilar.";

class bview : public testing::Test {
protected:
    std::unique_ptr<fixture::project> p;
    HWND w = 0;
    // A path made by make_dump in SetUp; every test that types or drops it expects the verdict
    // dump_good.
    std::wstring dump;

    void SetUp() override
    {
        p.reset(new fixture::project);
        p->install_python();
        dump = p->make_dump();
    }

    void open(const std::string &scenario = "")
    {
        p->script(L"setup.py", scenario);
        ASSERT_TRUE(startup(p->root.c_str(), L"Tarnwick.exe"));
        ASSERT_EQ(g_mode, 1);
        w = main_create(SW_SHOW);
        ASSERT_TRUE(w);
        drv::pump_for(100, loop_msg);
    }

    // The order matters: the job is ended first, so the build process dies; then the window's own
    // loop is pumped until it takes the end of the build and clears g_bproc. The handles are
    // closed here only when that did not happen. PrefillFromSetupState calls this between rows,
    // and gtest calls it once more at the end, so every handle is checked before use and the
    // globals are zeroed.
    void TearDown() override
    {
        if (g_bjob)
            TerminateJobObject(g_bjob, 1);
        if (g_bproc && IsWindow(w))
            drv::pump_until([] { return !g_bproc; }, 10000, loop_msg);
        if (g_bproc)  // the window went first: nobody took the end of the build
            CloseHandle(g_bproc);
        if (g_bjob)
            CloseHandle(g_bjob);
        if (w && IsWindow(w))
            DestroyWindow(w);
        g_tip = 0;
        g_bproc = g_bjob = 0;
        // Gives the destroyed window's last messages 50 ms to drain before the next test or the
        // next open().
        drv::pump_for(50, loop_msg);
    }

    HWND ctl(int id) const { return GetDlgItem(w, id); }
    std::wstring text(int id) const { return drv::text(ctl(id)); }
    // Setting the edit's text is enough to re-run the dump check: every test reads the verdict in
    // 404 right after this, with no key or button.
    void type(const std::wstring &t) { SetWindowTextW(ctl(400), t.c_str()); }
    // Sent, not posted, so the click has been handled when this returns; tests read the result on
    // the next line.
    void press(int id) { SendMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)ctl(id)); }
    // The bar's range is 0..1000 (the controls test checks this), so this is a per mille.
    int progress() const { return (int)SendMessageW(ctl(406), PBM_GETPOS, 0, 0); }

    // Asks the window's WM_CTLCOLORSTATIC handler to prepare a DC for the control and reads the
    // text colour it set there; the brush it returns is not used.
    COLORREF colour(int id)
    {
        HDC dc = GetDC(ctl(id));
        SendMessageW(w, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)ctl(id));
        COLORREF c = GetTextColor(dc);
        ReleaseDC(ctl(id), dc);
        return c;
    }

    // The step labels as glyphs: o pending, > running, v done, x failed.
    std::string steps() const
    {
        // One character per step label, starting at id 420; an unknown first glyph gives '?', so a
        // wrong label fails a compare instead of passing silently.
        std::string s;
        for (int i = 0; i < step_count; i++) {
            wchar_t g = text(420 + i)[0];
            s += g == L'\u25cb' ? 'o' : g == L'\u25b6' ? '>' : g == L'\u2713' ? 'v' : g == L'\u2717' ? 'x' : '?';
        }
        return s;
    }

    // True while the window holds a handle to the build process; TearDown and the build's end are
    // the only places the tests expect it to go back to 0.
    bool building() const { return g_bproc != 0; }
    // Pumps the window's message loop while waiting, so the build's end, timers and log writes are
    // handled; 20 s unless told otherwise.
    bool pump_until(const std::function<bool()> &cond, int ms = 20000)
    {
        return drv::pump_until(cond, ms, loop_msg);
    }
    // The script waits for this file before it goes on.
    void release(const wchar_t *name) { p->write(name, "go"); }

    // A good dump in a folder of 258 characters, the longest the path field takes with a
    // backslash after it: a name of 259 or more cut to 259 would be this folder plus "\\".
    std::wstring long_dump() const
    {
        // For example, if base + "\\Volcado" is 60 characters, 198 'o's are added. base must be
        // shorter than 250 characters for the padding count to make sense.
        std::wstring folder = p->base + L"\\Volcado";
        folder += std::wstring(258 - folder.size(), L'o');
        // exefs\main as a file and romfs as a folder are what the check test shows a good dump
        // needs.
        fixture::file_write(folder + L"\\exefs\\main", "x");
        fixture::folder_make(folder + L"\\romfs");
        return folder;
    }
};

// Fills an HDROP as the shell does: DROPFILES, then the wide paths, each NUL-terminated, then one NUL.
HDROP drop_of(const std::vector<std::wstring> &paths)
{
    // Starts at 1 for the NUL that ends the list; for {"C:\\a"} this gives 4 + 1 + 1 = 6
    // characters after the header.
    size_t chars = 1;
    for (const std::wstring &s : paths)
        chars += s.size() + 1;
    // GMEM_ZEROINIT leaves the closing NUL of the list already in place: wcscpy writes only each
    // path's own terminator.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    DROPFILES *df = (DROPFILES *)GlobalLock(h);
    // pFiles is an offset from the start of DROPFILES; the paths follow the header directly.
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    wchar_t *at = (wchar_t *)(df + 1);
    for (const std::wstring &s : paths) {
        wcscpy(at, s.c_str());
        at += s.size() + 1;
    }
    GlobalUnlock(h);
    return (HDROP)h;
}

}  // namespace

TEST_F(bview, ControlsTextsAndTooltips)
{
    open();
    // For each control, the expected text (nullptr skips the text check) and the expected
    // client-area position and size, given unscaled and passed through S before comparing.
    struct row {
        int id;
        const wchar_t *text;
        int x, y, cx, cy;
    } const k_rows[] = {
        {400, L"", 130, 324, 512, 24},
        {401, L"Examinar...", 650, 323, 100, 26},
        {404, nullptr, 130, 354, 620, 20},
        {420, L"\u25cb   Comprobar las herramientas incluidas", 30, 392, 270, 20},
        {426, L"\u25cb   Compilarlo (el paso m\u00e1s largo)", 30, 524, 270, 20},
        {429, L"\u25cb   Autoprueba", 30, 590, 270, 20},
        {405, L"", 310, 388, 440, 220},
        {406, nullptr, 30, 630, 720, 12},
        {207, k_ready.c_str(), 16, 683, 286, 20},
        {210, L"Informe...", 318, 675, 90, 34},
        {403, L"Registros", 416, 675, 90, 34},
        {205, L"Cerrar", 514, 675, 90, 34},
        {402, L"Compilar", 616, 672, 150, 40},
    };
    for (const row &r : k_rows) {
        HWND c = ctl(r.id);
        ASSERT_TRUE(c) << r.id;
        if (r.text) {
            EXPECT_EQ(drv::text(c), r.text) << r.id;
        }
        RECT rc;
        GetWindowRect(c, &rc);
        // Converts the screen rectangle to the main window's client coordinates, which is what the
        // rows give.
        MapWindowPoints(0, w, (POINT *)&rc, 2);
        EXPECT_EQ(rc.left, S(r.x)) << r.id;
        EXPECT_EQ(rc.top, S(r.y)) << r.id;
        EXPECT_EQ(rc.right - rc.left, S(r.cx)) << r.id;
        EXPECT_EQ(rc.bottom - rc.top, S(r.cy)) << r.id;
    }
    EXPECT_FALSE(drv::enabled(ctl(402))) << "no dump yet";
    EXPECT_EQ(text(404), k_dump_text[dump_none]);
    // With FALSE, PBM_GETRANGE returns the upper limit, so the bar counts 0..1000.
    EXPECT_EQ(SendMessageW(ctl(406), PBM_GETRANGE, FALSE, 0), 1000);
    EXPECT_EQ((DWORD)SendMessageW(ctl(405), EM_GETLIMITTEXT, 0, 0), 0xFFFFFFFFu) << "the log's limit is lifted";

    // Tab order is creation order: intro, label, path, Examinar, check, steps, log, bar, status, buttons.
    HWND order[] = {ctl(400), ctl(401), ctl(404), ctl(420), ctl(429), ctl(405), ctl(406), ctl(207), ctl(210),
                    ctl(403), ctl(205), ctl(402)};
    // Each control must come somewhere after the one before it in the sibling chain, not right
    // after it, so controls not listed (step labels 421..428) may sit in between.
    HWND prev = order[0];
    for (HWND c : order) {
        if (c == prev)
            continue;
        bool after = false;
        for (HWND n = GetWindow(prev, GW_HWNDNEXT); n; n = GetWindow(n, GW_HWNDNEXT))
            after |= n == c;
        EXPECT_TRUE(after) << GetDlgCtrlID(c) << " after " << GetDlgCtrlID(prev);
        prev = c;
    }

    struct tip {
        int id;
        const wchar_t *text;
    } const k_tips[] = {
        {400, L"La carpeta que extrajiste de tu propia consola y copia: contiene exefs\\ (main, sdk, subsdk0, rtld, "
              L"main.npdm) y romfs\\, y opcionalmente sysdata\\fonts\\ y control\\. No se aceptan paquetes cifrados."},
        {210, L"Crea tarnwick-report.zip en la carpeta de Tarnwick: los registros de compilaci\u00f3n y los datos de "
              L"este PC, nada de el juego. Env\u00edalo a quien te ayude."},
        {403, L"Abre build\\logs: un registro por paso (setup.py)."},
    };
    // Each tool is looked up by the owner window and the control handle as its id. The flags must
    // show that it is registered by handle and subclasses the control, so the tooltip sees the
    // mouse itself.
    ASSERT_TRUE(g_tip);
    for (const tip &t : k_tips) {
        wchar_t buf[512] = {};
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        ti.hwnd = w;
        ti.uId = (UINT_PTR)ctl(t.id);
        ti.lpszText = buf;
        ASSERT_TRUE(SendMessageW(g_tip, TTM_GETTOOLINFOW, 0, (LPARAM)&ti)) << t.id;
        EXPECT_EQ(ti.uFlags & (TTF_IDISHWND | TTF_SUBCLASS), (UINT)(TTF_IDISHWND | TTF_SUBCLASS));
        // The buffer is sized 512 to match the count passed; TTM_GETTEXTW copies the tool's text
        // into ti.lpszText.
        SendMessageW(g_tip, TTM_GETTEXTW, 512, (LPARAM)&ti);
        EXPECT_EQ(std::wstring(buf), t.text) << t.id;
    }
}

TEST_F(bview, DumpCheckOverRealFolders)
{
    open();
    const std::wstring base = p->base + L"\\Volcados de prueba";
    // Makes a file (content "x") or a folder under base and returns its full path.
    auto make = [&](const wchar_t *rel, bool folder) {
        std::wstring path = base + L"\\" + rel;
        if (folder)
            fixture::folder_make(path);
        else
            fixture::file_write(path, "x");
        return path;
    };
    make(L"bueno\\exefs\\main", false);
    make(L"bueno\\romfs", true);
    make(L"exefs propio\\main.npdm", false);
    make(L"exefs propio\\exefs\\main", false);  // main.npdm still wins
    make(L"exefs propio\\romfs", true);
    make(L"romfs propio\\data000.cpk", false);
    make(L"sin main\\romfs", true);
    make(L"romfs archivo\\exefs\\main", false);
    make(L"romfs archivo\\romfs", false);
    make(L"sin romfs\\exefs\\main", false);
    make(L"un archivo", false);
    // Each row is typed into the path field in turn; the verdict must follow from the typed text
    // alone, without any other action in between.
    struct row {
        std::wstring typed;
        int verdict;
    } const k_rows[] = {
        {L"", dump_none},
        {L"   ", dump_none},
        {base + L"\\bueno", dump_good},
        {L"\"" + base + L"\\bueno\"", dump_good},           // pasted with quotes
        {base + L"\\bueno\\", dump_good},                   // trailing backslash
        {L"  \"" + base + L"\\bueno\\\" ", dump_good},
        {base + L"\\no existe", dump_missing},
        {base + L"\\un archivo", dump_missing},
        {base + L"\\exefs propio", dump_exefs},
        {base + L"\\romfs propio", dump_romfs},
        {base + L"\\sin main", dump_nomain},
        {base + L"\\romfs archivo", dump_noromfs},          // romfs as a file
        {base + L"\\sin romfs", dump_noromfs},
        {dump, dump_good},
        {long_dump(), dump_good},
        {long_dump() + L"\\otra carpeta", dump_missing},  // never checked cut to the folder above
    };
    for (const row &r : k_rows) {
        type(r.typed);
        EXPECT_EQ(text(404), k_dump_text[r.verdict]) << fixture::utf8(r.typed);
        // Compilar is enabled only for dump_good, and the verdict's colour is the accent colour
        // only then; every other verdict is muted.
        EXPECT_EQ(drv::enabled(ctl(402)), r.verdict == dump_good) << fixture::utf8(r.typed);
        EXPECT_EQ(colour(404), r.verdict == dump_good ? col_accent : col_muted);
        // The check may strip quotes, spaces and a trailing backslash, but the field keeps exactly
        // what was typed.
        EXPECT_EQ(text(400), r.typed) << "the edit keeps what the user gave";
    }
}

TEST_F(bview, DriveRootReachesTheScriptIntact)
{
    // The root of drive C of the test's own Wine prefix holds the dump for this test.
    ASSERT_TRUE(fixture::file_write(L"C:\\exefs\\main", "stand-in dump file\n"));
    ASSERT_TRUE(fixture::folder_make(L"C:\\romfs"));
    open("state\nexit 0");
    type(L"C:\\");
    // The drive root is accepted as is; unlike "bueno\\", its backslash is part of the path and
    // not a trailing one.
    EXPECT_EQ(text(404), k_dump_text[dump_good]);
    press(402);
    EXPECT_TRUE(building());
    EXPECT_TRUE(pump_until([&] { return !building(); }));
    fixture::tree_remove(L"C:\\exefs");
    fixture::tree_remove(L"C:\\romfs");
    std::vector<fixture::standin_record> recs = p->records(L"python");
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].args.size(), 5u);  // python, -u, the script, --dump and the folder
    EXPECT_EQ(recs[0].args[3], L"--dump");
    // The script gets "C:\\" whole, trailing backslash included.
    EXPECT_EQ(recs[0].args[4], L"C:\\");
    EXPECT_NE(p->read(L"build\\setup_state.json").find("\"dump\": \"C:\\\\\""), std::string::npos);
}

TEST_F(bview, PrefillFromSetupState)
{
    // One character more than the 259 the path field takes, so the prefill must leave the field
    // empty instead of cutting the path.
    const std::string too_long = "{\"dump\": \"C:\\\\" + std::string(257, 'v') + "\"}";  // 260 characters
    struct row {
        const char *json;  // null: no file
        std::wstring shown;
    } const k_rows[] = {
        {too_long.c_str(), L""},  // never offered cut
        {"{\n  \"dump\": \"C:\\\\Juegos de Jos\\u00e9\\\\volcado\",\n  \"mods\": \"none\"\n}\n",
         L"C:\\Juegos de Jos\u00e9\\volcado"},
        {"{\"dump\": \"D:\\\\Volcado \xc3\x91\"}", L"D:\\Volcado \u00c3\u0091"},   // raw bytes, one each
        {"{\"dump\":\"C:\\\\v\"}", L""},                                           // other spacing
        {"{\"mods\": \"none\"}", L""},
        {nullptr, L""},
    };
    // Each row writes or removes setup_state.json, opens a new window that reads it, and closes
    // that window again.
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.json ? r.json : "(no file)");
        if (r.json)
            p->write(L"build\\setup_state.json", r.json);
        else
            DeleteFileW(p->at(L"build\\setup_state.json").c_str());
        open();
        EXPECT_EQ(text(400), r.shown);
        // None of the prefilled folders exist, so a shown path must already read as dump_missing
        // without being typed; an empty field reads as dump_none.
        EXPECT_EQ(text(404), k_dump_text[r.shown.empty() ? dump_none : dump_missing]) << "checked at once";
        TearDown();
    }
}

TEST_F(bview, DroppedFolderGoesIntoThePathUnlessBuilding)
{
    // The scenario keeps the build running until the file "go" appears, which the end of this test
    // uses to drop onto a window that is building.
    open("out started\nwait-file go");
    // Two folders dropped at once: the field takes only the first.
    SendMessageW(w, WM_DROPFILES, (WPARAM)drop_of({dump, p->root}), 0);
    EXPECT_EQ(text(400), dump);
    EXPECT_EQ(text(404), k_dump_text[dump_good]);
    SendMessageW(w, WM_DROPFILES, (WPARAM)drop_of({p->at(L"scripts\\setup.py")}), 0);
    // A dropped file is still put in the field; the check is what then reports it as missing.
    EXPECT_EQ(text(404), k_dump_text[dump_missing]) << "a file is taken and then reported";
    // A good dump past a path's length dropped over a good one: shown whole and refused, so
    // Compilar never builds the folder shown before.
    SendMessageW(w, WM_DROPFILES, (WPARAM)drop_of({dump}), 0);
    ASSERT_TRUE(drv::enabled(ctl(402)));
    // 258 + 13 = 271 characters, past what the field takes, yet a full good dump (exefs\main and
    // romfs), so only its length can make it fail.
    std::wstring deep = long_dump() + L"\\otra carpeta";
    ASSERT_TRUE(fixture::file_write(deep + L"\\exefs\\main", "x"));
    ASSERT_TRUE(fixture::folder_make(deep + L"\\romfs"));
    SendMessageW(w, WM_DROPFILES, (WPARAM)drop_of({deep}), 0);
    EXPECT_EQ(text(400), deep) << "a dropped name is taken whole, never cut or left out";
    EXPECT_EQ(text(404), k_dump_text[dump_missing]);
    EXPECT_FALSE(drv::enabled(ctl(402)));
    // The short dump is typed back so that Compilar is enabled and a build can start.
    type(dump);
    press(402);
    ASSERT_TRUE(building());
    SendMessageW(w, WM_DROPFILES, (WPARAM)drop_of({p->root}), 0);
    EXPECT_EQ(text(400), dump) << "ignored while building";
    release(L"go");
    ASSERT_TRUE(pump_until([&] { return !building(); }));
}

TEST_F(bview, StepsProgressClockAndLog)
{
    // The scenario pauses three times, at the files go1, go2 and go3, so the view can be checked
    // at each stage before the script exits with 1.
    open("step 5\n"
         "wait-file go1\n"
         "ok 5\nstep 6\nfail 3\nout [3/10] x: ok\nout [4/10 ]: FAILED\nout [ 6/10] z: ok\n"
         "step 7\ncounter 100 400\ncounter 200 400\n"
         "wait-file go2\n"
         "append build/logs/compile.log [ERROR] en unit7.cpp\\n\n"
         "wait-file go3\n"
         "exit 1");
    type(dump);
    press(402);
    ASSERT_TRUE(building());
    // While building, the button reads "Compilando" and the path, Examinar and Compilar are all
    // disabled.
    EXPECT_EQ(text(402), L"Compilando");
    EXPECT_FALSE(drv::enabled(ctl(400)));
    EXPECT_FALSE(drv::enabled(ctl(401)));
    EXPECT_FALSE(drv::enabled(ctl(402)));
    ASSERT_TRUE(pump_until([&] { return steps() == "vvvv>ooooo"; }));
    // Integer division: 5000 / 269 gives 18.
    EXPECT_EQ(progress(), 5 * 1000 / 269);
    // Done steps have the normal text colour, the running step gold, and pending steps grey.
    EXPECT_EQ(colour(420), col_text);
    EXPECT_EQ(colour(424), col_gold);
    EXPECT_EQ(colour(425), col_grey);
    // The log shows the script's line with CR LF, which is what a multi-line edit needs.
    EXPECT_TRUE(pump_until([&] { return text(405) == L"[5/10] generate tables ...\r\n"; }, 3000));

    release(L"go1");
    ASSERT_TRUE(pump_until([&] { return steps() == "vvvvvv>ooo"; })) << steps();
    // step 3 failed and then ok again; "[4/10 ]" is no marker; step 6 done; step 7 compiling at 500
    ASSERT_TRUE(pump_until([&] { return progress() == 513; }, 3000)) << progress();
    // Compares the counter 200 of 400 from the scenario: 200 / 400 gives the 50 % on the status
    // line.
    EXPECT_NE(text(207).find(L"   (compilando: 50 %)"), std::wstring::npos) << fixture::utf8(text(207));
    EXPECT_EQ(text(207).substr(0, 14), L"Compilando... ");

    release(L"go2");
    // 1.2 s gives the appended line time to be seen if the view read it; the bar must not move,
    // since it is no counter line.
    drv::pump_for(1200, loop_msg);
    EXPECT_EQ(progress(), 513) << "a line that is no counter keeps the per mille";

    release(L"go3");
    ASSERT_TRUE(pump_until([&] { return !building(); }));
    // After exit 1 the running step 7 turns to x; steps 8 to 10 stay pending.
    EXPECT_EQ(steps(), "vvvvvvxooo") << "the running step failed with the build";
    EXPECT_EQ(colour(426), col_red);
    // The bar stays where the last counter left it instead of going back to 0 or forward to the
    // end.
    EXPECT_EQ(progress(), 513) << "the bar keeps its place";
    // The build took well under a minute, so the failure message reads "0 min" before its seconds.
    EXPECT_EQ(text(207).substr(0, 36), L"La compilaci\u00f3n se detuvo tras 0 min ");
    EXPECT_EQ(text(402), L"Compilar");
    EXPECT_TRUE(drv::enabled(ctl(400)));
    EXPECT_TRUE(drv::enabled(ctl(401)));
    EXPECT_TRUE(drv::enabled(ctl(402)));
    std::wstring log = text(405);
    EXPECT_NE(log.find(L"\r\n[4/10 ]: FAILED\r\n[ 6/10] z: ok\r\n[7/10] compile ...\r\n"), std::wstring::npos);
}

TEST_F(bview, ExitZeroWithoutGameDllFails)
{
    // The script exits with 0 but removes build/game.dll first, and the view must treat this as a
    // failure: it stays in build mode and marks the running step 2 as failed.
    open("step 1\nok 1\nstep 2\noutputs\nremove build/game.dll\nexit 0");
    type(dump);
    press(402);
    ASSERT_TRUE(pump_until([&] { return !building(); }));
    EXPECT_EQ(g_mode, 1);
    EXPECT_EQ(steps(), "vxoooooooo");
    EXPECT_EQ(text(207).substr(0, 30), L"La compilaci\u00f3n se detuvo tras ");
    EXPECT_TRUE(drv::enabled(ctl(402)));

    // A second try starts from pending steps and an empty log.
    p->script(L"setup.py", "out again\nwait-file go");
    press(402);
    ASSERT_TRUE(building());
    EXPECT_EQ(steps(), "oooooooooo");
    EXPECT_EQ(progress(), 0);
    // The log holds only the new run's line, so the first run's text was cleared when Compilar was
    // pressed.
    ASSERT_TRUE(pump_until([&] { return text(405) == L"again\r\n"; }));
    release(L"go");
    ASSERT_TRUE(pump_until([&] { return !building(); }));
}

namespace {

// Every change of the build log: its text whenever a replacement ending in a line break (the end
// of a write) has gone in, and the most it held at any moment.
WNDPROC g_log_proc;
// Whole log texts, one per write that ended in a line break, in the order the writes came.
std::vector<std::wstring> g_log_writes;
// The longest the log was after any EM_REPLACESEL; reset to 0 before each row.
size_t g_log_most;

// Subclass procedure for the log edit. It calls the original first, so that the length and text it
// reads already include the replacement just made.
LRESULT CALLBACK log_watch(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    LRESULT r = CallWindowProcW(g_log_proc, w, m, wp, lp);
    if (m == EM_REPLACESEL) {
        g_log_most = std::max(g_log_most, (size_t)GetWindowTextLengthW(w));
        std::wstring put = (const wchar_t *)lp;
        // Only a replacement that ends in '\n' marks the end of a write; for those the whole log
        // is kept for the rule check.
        if (!put.empty() && put.back() == L'\n')
            g_log_writes.push_back(drv::text(w));
    }
    return r;
}

// The lines of a script's output, as the runner posts them (none here is longer than a piece).
std::vector<std::wstring> lines_of(const std::string &out)
{
    // Splits on '\n' and keeps a last piece with no newline; "a\nb" gives {"a", "b"}, "a\n" gives
    // {"a"} and "" gives nothing.
    std::vector<std::wstring> lines;
    size_t at = 0;
    for (size_t lf; (lf = out.find('\n', at)) != std::string::npos; at = lf + 1)
        lines.push_back(fixture::wide(out.substr(at, lf - at)));
    if (at < out.size())
        lines.push_back(fixture::wide(out.substr(at)));
    return lines;
}

// Line k is "k " padded with 'x' to width characters, then '\n'; flood_out(2, 5) is "1 xxx\n2
// xxx\n". A number wider than width is cut by resize.
std::string flood_out(int n, size_t width)
{
    std::string out;
    for (int k = 1; k <= n; k++) {
        std::string line = std::to_string(k) + " ";
        line.resize(width, 'x');
        out += line + "\n";
    }
    return out;
}

}  // namespace

// However fast the lines come, after every write the log holds what appending them one at a time
// would leave (before each line, more than 200,000 characters lose their first half): a burst
// below the limit whole, and of a flood an unbroken tail.
TEST_F(bview, LogAfterEveryWriteIsWhatTheLineByLineLimitLeaves)
{
    // The "\\n" pairs stay escaped, two characters each, as the scenario hands them to the script;
    // multi-byte sequences are mixed in so widths in bytes and in characters differ.
    std::string varied = "\\n\xc3\xa9\\n1234567\\n" + std::string(80, 'b') + "\\n" + std::string(333, 'c') + "\\n";
    for (int i = 0; i < 1250; i++)
        varied += "\xc3\xb1" "d";
    varied += "\\n" + std::string(8000, 'e') + "\\n\xf0\x9f\x98\x80 fin" + std::string(34, 'f') + "\\n";
    std::string pattern;  // the same without escapes, as the script writes it
    for (size_t i = 0; i < varied.size(); i++)
        pattern += varied.compare(i, 2, "\\n") ? varied[i] : (i++, '\n');
    const size_t fill = pattern.size() * 15 + 200;  // ends inside a line, which the next part goes on
    std::string fill_out;
    // The expected output repeats the unescaped pattern cyclically until fill characters, which is
    // how the test expects the script's fill to write.
    for (size_t i = 0; i < fill; i++)
        fill_out += pattern[i % pattern.size()];
    struct row {
        const char *name;
        std::string scenario, out;
    } k_rows[] = {
        {"a burst of 150,000 characters", "flood 1500 98", flood_out(1500, 98)},
        {"a flood of 915,000 characters in six parts", "", ""},
        {"lines of varied lengths in four parts", "", ""},
    };
    // Parts with pauses between them: the log is written several times, each write cutting into
    // what the ones before left.
    for (int i = 0; i < 6; i++) {
        // Widths 26 to 31, 5000 lines each: with CR LF in the log that is (28 + 29 + 30 + 31 + 32
        // + 33) x 5000 = 915,000 characters.
        k_rows[1].scenario += "flood 5000 " + std::to_string(26 + i) + "\nsleep 300\n";
        k_rows[1].out += flood_out(5000, 26 + i);
    }
    for (int i = 0; i < 4; i++) {
        k_rows[2].scenario += "fill " + std::to_string(fill) + " " + varied + "\nsleep 300\n";
        k_rows[2].out += fill_out;
    }
    // One window serves all the rows; the dump is typed once and each row only swaps the scenario.
    open();
    type(dump);
    // Subclasses the log edit so that every replacement goes through log_watch.
    g_log_proc = (WNDPROC)SetWindowLongPtrW(ctl(405), GWLP_WNDPROC, (LONG_PTR)log_watch);
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.name);
        // The rule is fed the expected lines one by one; the test then uses its final log, and for
        // each step of it, the length (len) and the offset (from) into all.
        log_rule rule;
        for (const std::wstring &l : lines_of(r.out))
            rule.line(l);
        g_log_writes.clear();
        g_log_most = 0;
        p->script(L"setup.py", r.scenario);
        press(402);
        ASSERT_TRUE(building());
        // Up to two minutes, for the largest flood.
        ASSERT_TRUE(pump_until([&] { return !building(); }, 120000));
        ASSERT_FALSE(g_log_writes.empty());
        EXPECT_TRUE(text(405) == rule.log) << text(405).size() << " characters, " << rule.log.size() << " wanted";
        // The index only moves forward, so each write must match a state of the rule at or after
        // the one the write before matched: the writes have to come in the rule's order.
        size_t at = 0;  // the line the last write reached
        for (size_t k = 0; k < g_log_writes.size(); k++) {
            const std::wstring &t = g_log_writes[k];
            while (at < rule.len.size() &&
                   !(rule.len[at] == t.size() && rule.all.compare(rule.from[at], t.size(), t) == 0))
                at++;
            if (at == rule.len.size()) {
                ADD_FAILURE() << "write " << k << " of " << g_log_writes.size() << " (" << t.size()
                              << " characters) is no log the rule leaves";
                break;
            }
        }
        // The log never held more, after any replacement, than the longest log the rule itself
        // ever leaves.
        EXPECT_LE(g_log_most, *std::max_element(rule.len.begin(), rule.len.end()));
    }
}

TEST_F(bview, GoodBuildSwitchesToTheSettingsView)
{
    open("build 5");
    // Brings the window forward so that the focus check below can be made when nothing else holds
    // the foreground.
    SetForegroundWindow(w);
    type(dump);
    press(402);
    // g_mode 0 is the settings view; a good build switches to it on its own.
    ASSERT_TRUE(pump_until([&] { return g_mode == 0; }, 60000));
    EXPECT_FALSE(ctl(400)) << "the build view is gone";
    EXPECT_FALSE(ctl(420));
    EXPECT_FALSE(ctl(405));
    ASSERT_TRUE(g_play);
    if (GetActiveWindow() == w) {  // tests running side by side may hold the foreground
        EXPECT_EQ(GetFocus(), g_play);
    }
    std::wstring s = drv::text(g_status), tail = L" s. Listo: pulsa Jugar.";
    // The short build shows "0 min", and the status ends by pointing to Jugar.
    EXPECT_EQ(s.substr(0, 19), L"Compilado en 0 min ");
    ASSERT_GT(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
    EXPECT_TRUE(SendMessageW(w, WM_GETICON, ICON_BIG, 0)) << "the built icon";
    // The build's process and job handles are both released after a good end.
    EXPECT_FALSE(g_bproc);
    EXPECT_FALSE(g_bjob);
    EXPECT_TRUE(ctl(204)) << "Jugar";
    EXPECT_TRUE(ctl(203)) << "Guardar";
}

TEST_F(bview, NoInterpreter)
{
    // Without the bundled interpreter, and with PATH cut down to the system folder during startup,
    // no Python can be found; PATH is restored right after open so the rest of the run keeps it.
    DeleteFileW(p->at(L"deps\\python\\python.exe").c_str());
    wchar_t path[4096];
    GetEnvironmentVariableW(L"PATH", path, 4096);
    SetEnvironmentVariableW(L"PATH", L"C:\\windows\\system32");
    open();
    SetEnvironmentVariableW(L"PATH", path);
    EXPECT_EQ(text(207), L"No se encontr\u00f3 Python: el paquete constructor trae el suyo (deps\\python).");
    type(dump);
    // Answers the next box with this title with OK, so pressing Compilar does not block.
    drv::msgbox_answer box(TITLE_MSG, IDOK);
    press(402);
    ASSERT_TRUE(box.wait());
    // Only the first 22 characters, the box's opening sentence, are compared.
    EXPECT_EQ(box.message().substr(0, 22), L"No se encontr\u00f3 Python.");
    EXPECT_FALSE(building());
    EXPECT_EQ(text(402), L"Compilar");
    EXPECT_TRUE(drv::enabled(ctl(402)));
}

TEST_F(bview, RegistrosMakesAndOpensTheLogsFolder)
{
    open();
    ASSERT_FALSE(p->exists(L"build\\logs"));
    press(403);
    EXPECT_TRUE(p->exists(L"build\\logs"));
    // The shell's window on the folder; closed again, so that nothing of it outlives the test.
    HWND shell = 0;
    ASSERT_TRUE(pump_until([&] { return (shell = FindWindowW(nullptr, L"logs")) != nullptr; }, 20000));
    DWORD pid = 0;
    GetWindowThreadProcessId(shell, &pid);
    // Opened before the close is posted, so the process can still be waited on after it ends;
    // without a handle the wait is skipped.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageW(shell, WM_CLOSE, 0, 0);
    if (h) {
        EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
        CloseHandle(h);
    }
}

TEST_F(bview, ClosingDuringABuildAsksAndYesEndsTheTree)
{
    // The script starts a child of its own, writes "started", and then sleeps for a minute, so
    // only ending the process tree can stop it in time.
    open("spawn\nout started\nsleep 60000");
    type(dump);
    press(402);
    ASSERT_TRUE(pump_until([&] { return text(405) == L"started\r\n"; }));
    std::vector<fixture::standin_record> recs = p->records(L"python");  // the script's run first
    ASSERT_FALSE(recs.empty());
    ASSERT_EQ(recs[0].spawned.size(), 1u);
    // Both handles are opened while the processes run, so they can be waited on after they end.
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, recs[0].pid);
    HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, recs[0].spawned[0]);
    ASSERT_TRUE(child && grandchild);
    {
        drv::msgbox_answer box(TITLE_ASK, IDNO);
        PostMessageW(w, WM_CLOSE, 0, 0);
        ASSERT_TRUE(pump_until([&] { return box.wait(0); }));
        EXPECT_EQ(box.message(), L"\u00bfDetener la compilaci\u00f3n? Los pasos ya terminados se conservan.");
        // Gives a No answer time to take effect, if it were wrongly to end the build.
        drv::pump_for(300, loop_msg);
    }
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(building());
    // After No, the script's process is still running.
    EXPECT_EQ(WaitForSingleObject(child, 0), (DWORD)WAIT_TIMEOUT);
    {
        drv::msgbox_answer box(TITLE_ASK, IDYES);
        PostMessageW(w, WM_CLOSE, 0, 0);
        ASSERT_TRUE(pump_until([&] { return !IsWindow(w); }));
    }
    EXPECT_EQ(WaitForSingleObject(child, 5000), WAIT_OBJECT_0);
    // After Yes, the window closes and the child the script started ends too, not just the script.
    EXPECT_EQ(WaitForSingleObject(grandchild, 5000), WAIT_OBJECT_0) << "the whole tree ended";
    CloseHandle(child);
    CloseHandle(grandchild);
}

TEST_F(bview, InformeMakesTheReportFromTheBuildView)
{
    open();
    // No to the question the report box asks, so nothing else is opened.
    drv::msgbox_answer box(TITLE_ASK, IDNO);
    press(210);
    ASSERT_TRUE(box.wait());
    EXPECT_EQ(box.message().substr(0, 16), L"Informe creado:\n");
    EXPECT_TRUE(p->exists(L"tarnwick-report.zip"));
    EXPECT_EQ(text(207), L"Informe creado: tarnwick-report.zip en la carpeta de Tarnwick.");
    // Making the report leaves the launcher in the build view.
    EXPECT_EQ(g_mode, 1);
}
