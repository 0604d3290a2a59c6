// Game start, controller tools and the problem report. The game runs on its own: nothing
// waits for it; mainwin's 500 ms poll sees its end and calls log_exit. The report blocks
// the UI thread, behind the wait cursor, until the report script has ended.
#include "tarnwick.h"

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <tlhelp32.h>
#include <wchar.h>

HANDLE g_proc;
HWND g_play;
static ULONGLONG g_play_t0;
static wchar_t g_playlog[MAX_PATH];  // the log still owed its exit line; empty when none is
static LONG g_playturn;              // the log's start count (log_hold) that is this run's

static int exists(const wchar_t *path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// dir\name in MAX_PATH characters; 0 (and an empty path) when it does not fit, because a cut
// path would name another file
static int join(wchar_t *out, const wchar_t *dir, const wchar_t *name)
{
    return fit(out, MAX_PATH, L"%ls\\%ls", dir, name);
}

static void error_box(HWND owner, const wchar_t *text, UINT icon)
{
    MessageBoxW(owner, text, TITLE_MSG, MB_OK | icon);
}

int have_game()
{
    wchar_t dll[MAX_PATH];
    if (!exists(g_game) || !below_root(dll, rp_dll) || !exists(dll)) {
        error_box(g_main,
                  L"El juego a\u00fan no est\u00e1 compilado: abre Tarnwick con --build, o ejecuta python "
                  L"scripts/setup.py --dump <tu volcado>",
                  MB_ICONINFORMATION);
        return 0;
    }
    if (!exists(g_elf)) {
        wchar_t msg[324];
        _snwprintf(msg, 324, L"No se encuentra:\n%ls", g_elf);
        msg[323] = 0;
        error_box(g_main, msg, MB_ICONERROR);
        return 0;
    }
    return 1;
}

// Found by its program file, whatever name the other launcher knows it by, so that the game of
// another project copy does not count; a tool console runs the same program and counts too.
int game_running()
{
    if (g_proc && WaitForSingleObject(g_proc, 0) != WAIT_OBJECT_0)
        return 1;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    int found = 0;
    for (BOOL ok = Process32FirstW(snap, &pe); ok && !found; ok = Process32NextW(snap, &pe)) {
        if (CompareStringOrdinal(pe.szExeFile, -1, L"game_native.exe", -1, TRUE) != CSTR_EQUAL)
            continue;
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        if (!p)
            continue;
        wchar_t path[MAX_PATH];
        DWORD n = MAX_PATH;
        found = QueryFullProcessImageNameW(p, 0, path, &n) && same_file(path, g_game);
        CloseHandle(p);
    }
    CloseHandle(snap);
    return found;
}

enum tree_step { tree_fits, tree_copy, tree_move, tree_remove };

// Walks src's tree, with dst as its counterpart: tree_fits checks that every path on both
// sides fits; tree_copy copies each entry into dst, files of the same name overwritten;
// tree_move moves each entry into dst, into a folder that is there already by its entries,
// over a file of the same name, copying what cannot be renamed there (dst on another drive);
// tree_remove deletes src (dst is src). skip names an entry of src itself that is left alone.
// 0 when a path does not fit or an entry failed; a copy, move or removal goes on with the rest.
static int walk_tree(const wchar_t *src, const wchar_t *dst, tree_step step, const wchar_t *skip)
{
    if ((step == tree_copy || step == tree_move) && !CreateDirectoryW(dst, 0) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    wchar_t pattern[MAX_PATH];
    if (!join(pattern, src, L"*"))
        return 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return step == tree_fits;
    int ok = 1;
    do {
        const wchar_t *name = fd.cFileName;
        if (!wcscmp(name, L".") || !wcscmp(name, L"..") || (skip && !wcscmp(name, skip)))
            continue;
        int dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        wchar_t s[MAX_PATH], d[MAX_PATH];
        if (!join(s, src, name) || !join(d, dst, name))
            ok = 0;
        else if (step == tree_move)
            ok &= dir ? MoveFileW(s, d) || walk_tree(s, d, step, 0)
                      : MoveFileExW(s, d, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
        else if (dir)
            ok &= walk_tree(s, d, step, 0);
        else if (step == tree_copy)
            ok &= CopyFileW(s, d, FALSE) != 0;
        else if (step == tree_remove)  // a copied read-only file would block the removal
            ok &= SetFileAttributesW(s, FILE_ATTRIBUTE_NORMAL) && DeleteFileW(s);
    } while ((ok || step != tree_fits) && FindNextFileW(h, &fd));
    if (ok && GetLastError() != ERROR_NO_MORE_FILES)
        ok = 0;
    FindClose(h);
    if (step == tree_remove)
        ok &= RemoveDirectoryW(src) != 0;
    return ok;
}

// A tree with a path too long on either side is not copied at all: a path is never used cut.
int copy_tree(const wchar_t *src, const wchar_t *dst)
{
    return walk_tree(src, dst, tree_fits, 0) && walk_tree(src, dst, tree_copy, 0);
}

static void tree_clear(const wchar_t *dir)
{
    if (exists(dir))
        walk_tree(dir, dir, tree_remove, 0);
}

// The seed is copied whole into a side folder of build\play first, then moved into the user
// data with its save last, the save being what marks the user data seeded: a copy that
// fails part-way (a full drive, a seed file held open) leaves no save behind, and the next
// start seeds again. The side folder's name is as long as "userdata", so the seed's paths
// fit in the one exactly when they fit in the other.
// The user data may be a link to another drive, to which nothing is renamed from build\play.
// So the save goes first into "save.tmp" in the user data, by a rename where it can and else
// by a copy; then the rest is moved in, and last "save.tmp" becomes "save" by a rename on the
// user data's own drive, which replaces nothing. A drive too full for the save stops the seed
// before anything reached the user data.
static void seed_move(const wchar_t *play, const wchar_t *seed, const wchar_t *user)
{
    wchar_t side[MAX_PATH], from[MAX_PATH], stage[MAX_PATH], to[MAX_PATH];
    if (!join(side, play, L"seed.tmp") || !join(from, side, L"save") || !join(stage, user, L"save.tmp") ||
        !below_root(to, rp_user_save))
        return;
    // Left by a seed that never finished; while we hold the lock, no other launcher is seeding.
    tree_clear(side);
    tree_clear(stage);
    if (exists(side) || exists(stage) || exists(to))
        return;
    if (copy_tree(seed, side) && (MoveFileW(from, stage) || copy_tree(from, stage)) &&
        walk_tree(side, user, tree_move, L"save"))
        MoveFileW(stage, to);
    tree_clear(side);
    tree_clear(stage);
}

// The seed is copied only while the user data holds no save, so a player's progress is
// never overwritten by it. One launcher seeds at a time: the lock file is shared with no
// one, and the system deletes it when its handle closes, also when the launcher crashes.
// A launcher that finds it held starts the game with what is there.
static void seed_user(const wchar_t *user)
{
    wchar_t probe[MAX_PATH], seed[MAX_PATH], play[MAX_PATH], lockname[MAX_PATH];
    if (below_root(probe, rp_user_save) && exists(probe))
        return;
    CreateDirectoryW(user, 0);
    if (!below_root(seed, rp_seed) || !below_root(probe, rp_seed_save) || !exists(probe) ||
        !below_root(play, rp_play) || !join(lockname, play, L"seed.lock"))
        return;
    HANDLE lock = CreateFileW(lockname, GENERIC_WRITE, 0, 0, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, 0);
    if (lock == INVALID_HANDLE_VALUE)
        return;
    seed_move(play, seed, user);
    CloseHandle(lock);
}

// Set in the launcher's own environment, which the game inherits; they stay set afterwards.
static void game_env(const wchar_t *user)
{
    wchar_t v[MAX_PATH];
    SetEnvironmentVariableW(L"TROV_ROMFS", below_root(v, rp_romfs) ? v : 0);
    SetEnvironmentVariableW(L"TROV_USERDATA", user);
    SetEnvironmentVariableW(L"TROV_SHOW", L"1");
    SetEnvironmentVariableW(L"TROV_VOLUME", L"100");
    SetEnvironmentVariableW(L"TROV_FOCUS_NOTIFY", L"0");
    // A fonts folder the user named for another copy of the game must not reach this one.
    int fonts = below_root(v, rp_fonts) && exists(v);
    SetEnvironmentVariableW(L"TROV_FONTS", fonts ? v : 0);
}

static HANDLE open_log(const wchar_t *path)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, 0, TRUE};
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, 0);
}

static void game_started(const PROCESS_INFORMATION &pi, const wchar_t *log, LONG turn)
{
    CloseHandle(pi.hThread);
    g_proc = pi.hProcess;
    g_play_t0 = GetTickCount64();
    wcscpy(g_playlog, log);
    g_playturn = turn;
    EnableWindow(g_play, FALSE);
    SetWindowTextW(g_play, L"En marcha");
    SetWindowTextW(g_status, L"El juego est\u00e1 en marcha (registro: build\\play\\stdout.txt).");
}

void play()
{
    if (g_proc)
        return;
    // A game started from outside this launcher still writes to the log and the user data
    // that a second start would empty and share, and a build replaces the game under it: nothing
    // is saved either, as with our own. Asked again once saved, holding the project up to the
    // start, since a build may have begun in another launcher meanwhile.
    if (!run_check(g_main, rk_game) || !save_all() || !have_game() || !run_claim(g_main, rk_game))
        return;
    // A path that does not fit is never used cut: the start then fails as one the system refused.
    wchar_t dir[MAX_PATH], user[MAX_PATH], log[MAX_PATH];
    int formed = below_root(dir, rp_play) && below_root(user, rp_userdata);
    if (formed) {
        CreateDirectoryW(dir, 0);
        seed_user(user);
        game_env(user);
    }

    // Emptied and counted as one start under the log's lock, so that no exit line of an earlier
    // run, from whichever launcher, lands in it.
    LONG starts = log_hold();
    HANDLE out = formed && below_root(log, rp_stdout) ? open_log(log) : INVALID_HANDLE_VALUE;
    int logged = out != INVALID_HANDLE_VALUE;
    log_release(logged);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    if (logged) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = si.hStdError = out;
    }
    wchar_t cmd[780];
    PROCESS_INFORMATION pi;
    BOOL ok = formed && game_cmdline(cmd, 780, g_game, g_elf) &&
              CreateProcessW(g_game, cmd, 0, 0, logged, CREATE_NO_WINDOW, 0, g_buildd, &si, &pi);
    run_release();
    if (logged)
        CloseHandle(out);
    if (ok)
        game_started(pi, logged ? log : L"", starts >= 0 ? starts + 1 : -1);
    else
        error_box(g_main, L"No se pudo iniciar build\\game_native.exe.", MB_ICONERROR);
}

void log_exit(DWORD code)
{
    if (!g_playlog[0])
        return;
    // Written only while the log is still this run's: a start since, from another launcher while
    // this one was busy, has emptied it for a game the line would misname. Opened only if it
    // still exists: a log the user removed gets no lone exit line.
    LONG starts = log_hold();
    HANDLE f = starts >= 0 && starts == g_playturn
                   ? CreateFileW(g_playlog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, 0)
                   : INVALID_HANDLE_VALUE;
    g_playlog[0] = 0;
    if (f != INVALID_HANDLE_VALUE) {
        char line[320];
        int n = exit_line(line, sizeof line, GetTickCount64() - g_play_t0, code);
        DWORD done;
        if (n > 0)
            WriteFile(f, line, (DWORD)n, &done, 0);
        CloseHandle(f);
    }
    log_release(0);
}

void run_tool(const wchar_t *args, const wchar_t *title)
{
    // Held up to the start, since the console runs the program that a build replaces, and only
    // then: a box that waits for the user holds nothing.
    if (!run_check(g_main, rk_console) || !have_game() || !run_claim(g_main, rk_console))
        return;
    // A ComSpec too long for its buffer is treated like a missing one.
    wchar_t shell[260];
    DWORD n = GetEnvironmentVariableW(L"ComSpec", shell, 260);
    if (n == 0 || n >= 260)
        wcscpy(shell, L"cmd.exe");
    wchar_t cmd[780];
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    BOOL ok = tool_cmdline(cmd, 780, shell, title, g_game, args) &&
              CreateProcessW(0, cmd, 0, 0, FALSE, CREATE_NEW_CONSOLE, 0, g_buildd, &si, &pi);
    run_release();
    if (ok) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return;
    }
    error_box(g_main, L"No se pudo iniciar la herramienta del mando.", MB_ICONERROR);
}

static void report_made(HWND owner, const wchar_t *zip)
{
    if (!g_proc && g_status)
        SetWindowTextW(g_status, L"Informe creado: tarnwick-report.zip en la carpeta de Tarnwick.");
    wchar_t msg[580];
    _snwprintf(msg, 580,
               L"Informe creado:\n%ls\n\nContiene los registros y los datos de este PC, nada del juego. "
               L"Env\u00eda ese archivo a quien te ayude y cu\u00e9ntale qu\u00e9 pas\u00f3.\n\n"
               L"\u00bfAbrir su carpeta?",
               zip);
    msg[579] = 0;
    if (MessageBoxW(owner, msg, TITLE_ASK, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    wchar_t params[276];
    if (fit(params, 276, L"/select,\"%ls\"", zip))
        ShellExecuteW(owner, L"open", L"explorer.exe", params, 0, SW_SHOWNORMAL);
}

void make_report(HWND owner)
{
    if (!g_python[0]) {
        error_box(owner, L"No se encontr\u00f3 Python: el paquete constructor trae el suyo (deps\\python).",
                  MB_ICONERROR);
        return;
    }
    wchar_t cmd[1040], zip[MAX_PATH];
    int formed = report_cmdline(cmd, 1040, g_python, g_root) && below_root(zip, rp_report);
    HCURSOR was = SetCursor(LoadCursorW(0, IDC_WAIT));
    char *out = formed ? run_capture(cmd) : 0;
    SetCursor(was);
    // Any archive counts, also one an earlier report left: the script's exit code decides.
    int ok = out && exists(zip);
    free(out);
    if (ok)
        report_made(owner, zip);
    else
        error_box(owner, L"No se pudo crear el informe (scripts\\report.py no termin\u00f3).", MB_ICONERROR);
}
