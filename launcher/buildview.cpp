// Build view: the dump folder and its check, the ten steps of the build script, the log, the
// weighted progress bar and the clock; a good build switches the window to the settings view.
#include "tarnwick.h"

#include <shobjidl.h>
#include <stdio.h>
#include <stdlib.h>
#include <uxtheme.h>

HANDLE g_bproc, g_bjob;
HWND g_status;
HWND g_tip;

// Handles of the running setup process and its job object. A nonzero g_bproc means a build is
// running, and dump_check, build_start and bview_drop refuse to start another while it is set.
static HWND g_bintro, g_blabel, g_bpath, g_bbrowse, g_bcheck, g_bstep[step_count], g_blog, g_bprog;
static HWND g_breport, g_blogs, g_bclose, g_bbtn;
// The folder as dump_check last trimmed it; build_start quotes this copy, not the field's text.
static wchar_t g_dump[dump_cap];
// 1 only when the last dump_check verdict was dump_good; it gates the build button and picks the
// check line's colour.
static BYTE g_bok;
// One state per step. bview_color uses each value as an index into k_step_color, so it has to stay
// within that table's four entries.
static int g_bstate[step_count];
// Tick count at the build's start. Elapsed time is taken by DWORD subtraction, which stays correct
// across a wrap of GetTickCount.
static DWORD g_bt0;
// Compile progress that compile_permille reads from compile.log's tail; build_start resets it to
// 0.
static int g_bcompile;
// Buffer for prefill_dump's state_read; state_read keeps one byte of it for the terminator.
static char b[65536];

static const COLORREF k_step_color[4] = {col_grey, col_gold, col_text, col_red};

static const wchar_t k_intro[] =
    L"Tarnwick compila el juego en este PC a partir de tu propia copia extra\u00edda de Quillmere 2, versi\u00f3n 1.2 "
    L"(actualizaci\u00f3n v131072). No se descarga nada del juego; tarda unos 5 minutos en un PC r\u00e1pido.";
static const wchar_t k_tip_path[] =
    L"La carpeta que extrajiste de tu propia consola y copia: contiene exefs\\ (main, sdk, subsdk0, rtld, "
    L"main.npdm) y romfs\\, y opcionalmente sysdata\\fonts\\ y control\\. No se aceptan paquetes cifrados.";
static const wchar_t k_tip_report[] =
    L"Crea tarnwick-report.zip en la carpeta de Tarnwick: los registros de compilaci\u00f3n y los datos de este PC, "
    L"nada de el juego. Env\u00edalo a quien te ayude.";
static const wchar_t k_tip_logs[] = L"Abre build\\logs: un registro por paso (setup.py).";

enum { compile_step = 6 };  // step 7, whose compile.log counts while it runs

// Rebuilds the label from the step's state and invalidates it, so the repaint takes the state's
// colour from bview_color.
static void step_show(int i)
{
    wchar_t s[96];
    step_label(s, i, g_bstate[i]);
    SetWindowTextW(g_bstep[i], s);
    InvalidateRect(g_bstep[i], 0, TRUE);
}

static void progress_update()
{
    // The bar's range is 0 to 1000 (set in controls_make), and progress_pos weighs the step states
    // with g_bcompile on that scale.
    SendMessageW(g_bprog, PBM_SETPOS, progress_pos(g_bstate, g_bcompile), 0);
}

// -1 when the attributes cannot be read, 1 for a folder, 0 for a file. dump_verdict gets it as its
// probe, and bview_done treats any value of at least 0 as present.
static int path_kind(const wchar_t *path)
{
    DWORD a = GetFileAttributesW(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return -1;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

static void dump_check()
{
    // Read whole: a cut name would check another folder, and a folder named past a path's
    // length is one the system cannot reach.
    int len = GetWindowTextLengthW(g_bpath);
    // Zeroed, so the text ends in a terminator even if less is copied. When the allocation fails,
    // the check runs on an empty text.
    wchar_t *text = (wchar_t *)calloc(len + 1, sizeof(wchar_t));
    if (text)
        GetWindowTextW(g_bpath, text, len + 1);
    int fits = dump_trim(text ? text : L"", g_dump);
    free(text);
    // A name that dump_trim reports as not fitting counts as missing and is never checked cut.
    int v = fits ? dump_verdict(g_dump, path_kind) : dump_missing;
    g_bok = v == dump_good;
    SetWindowTextW(g_bcheck, k_dump_text[v]);
    InvalidateRect(g_bcheck, 0, TRUE);
    // The button is enabled only for a good folder while no build runs.
    EnableWindow(g_bbtn, g_bok && !g_bproc);
}

int state_read(char *buf, size_t cap)
{
    wchar_t path[MAX_PATH];
    if (!below_root(path, rp_state))
        return 0;
    FILE *f = _wfopen(path, L"rb");
    if (!f)
        return 0;
    // Reads at most cap - 1 bytes so that buf[got] stays inside; a longer file is read cut.
    size_t got = fread(buf, 1, cap - 1, f);
    fclose(f);
    buf[got] = 0;
    return 1;
}

static void prefill_dump()
{
    if (!state_read(b, sizeof b))
        return;
    wchar_t dump[dump_cap];
    if (dump_decode(b, dump))
        SetWindowTextW(g_bpath, dump);
}

static void browse()
{
    IFileOpenDialog *d;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, 0, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, (void **)&d)))
        return;
    FILEOPENDIALOGOPTIONS o = 0;
    d->GetOptions(&o);
    // Keeps the dialog's own options and adds folder picking. Restricting it to the file system
    // lets GetDisplayName with SIGDN_FILESYSPATH give a real path.
    d->SetOptions(o | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    d->SetTitle(L"Tu carpeta de volcado (la que contiene exefs y romfs)");
    IShellItem *item;
    if (SUCCEEDED(d->Show(g_main)) && SUCCEEDED(d->GetResult(&item))) {
        PWSTR path;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            SetWindowTextW(g_bpath, path);
            CoTaskMemFree(path);
        }
        item->Release();
    }
    d->Release();
}

static void inputs_enable(int on)
{
    EnableWindow(g_bpath, on);
    EnableWindow(g_bbrowse, on);
    EnableWindow(g_bbtn, on && g_bok);
    SetWindowTextW(g_bbtn, on ? L"Compilar" : L"Compilando");
}

static void build_start()
{
    // Checks the folder again at the click, so a build starts only from the field's current text.
    dump_check();
    if (!g_bok || g_bproc)
        return;
    // The folder quoted by the rules the script's argument parser reads back: a drive root's
    // closing backslash must not escape the quote.
    wchar_t args[276] = L"--dump ";
    // 7 is the length of "--dump "; arg_quote writes after it, in the rest of the 276. If the
    // quoted folder does not fit, nothing starts.
    if (!arg_quote(args + 7, 276 - 7, g_dump))
        return;
    if (!start_setup(args, g_main, &g_bproc, &g_bjob))
        return;
    // States reset only once the process has started, so a failed start leaves the previous
    // build's display in place.
    for (int i = 0; i < step_count; i++) {
        g_bstate[i] = step_pending;
        step_show(i);
    }
    g_bcompile = 0;
    progress_update();
    SetWindowTextW(g_blog, L"");
    inputs_enable(0);
    g_bt0 = GetTickCount();
}

static void logs_open()
{
    wchar_t logs[MAX_PATH];
    if (!below_root(logs, rp_logs))
        return;
    // The build folder is created before logs, since CreateDirectoryW makes only one level. A
    // folder that already exists makes the call fail without harm.
    CreateDirectoryW(g_buildd, 0);
    CreateDirectoryW(logs, 0);
    ShellExecuteW(g_main, L"open", logs, 0, 0, SW_SHOWNORMAL);
}

// The tail of compile.log only: the file is opened and closed on each tick, never held.
static void compile_read()
{
    wchar_t path[MAX_PATH];
    if (!below_root(path, rp_compile_log))
        return;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                           OPEN_EXISTING, 0, 0);
    if (f == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size, at;
    char tail[512];
    DWORD got = 0;
    if (GetFileSizeEx(f, &size)) {
        // Seeks back so the last 511 bytes are read; for example, a size of 2000 starts the read
        // at 1489. Files under 512 bytes are read from their start. Reading 511 bytes leaves
        // tail[511] free for the terminator.
        at.QuadPart = size.QuadPart < 512 ? 0 : size.QuadPart - 511;
        if (!SetFilePointerEx(f, at, 0, FILE_BEGIN) || !ReadFile(f, tail, 511, &got, 0))
            got = 0;
    }
    CloseHandle(f);
    tail[got] = 0;
    compile_permille(tail, &g_bcompile);
}

static void controls_make()
{
    g_bintro = mk(L"STATIC", k_intro, 0, 30, 278, 720, 36, -1);
    g_blabel = mk(L"STATIC", L"Carpeta de volcado", 0, 30, 328, 100, 20, -1);
    g_bpath = mk(L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 130, 324, 512, 24, 400);
    g_bbrowse = mk(L"BUTTON", L"Examinar...", WS_TABSTOP, 650, 323, 100, 26, 401);
    g_bcheck = mk(L"STATIC", L"", 0, 130, 354, 620, 20, 404);
    for (int i = 0; i < step_count; i++)
        g_bstep[i] = mk(L"STATIC", L"", 0, 30, 392 + 22 * i, 270, 20, 420 + i);
    g_blog = mk(L"EDIT", L"", WS_VSCROLL | WS_BORDER | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 310, 388, 440,
                220, 405);
    SendMessageW(g_blog, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
    // A limit of 0 lifts the edit's default text limit, so a long build log keeps growing.
    SendMessageW(g_blog, EM_LIMITTEXT, 0, 0);
    // Created directly rather than through mk, so its position and size go through S here.
    g_bprog = CreateWindowExW(0, PROGRESS_CLASSW, 0, WS_CHILD | WS_VISIBLE, S(30), S(630), S(720), S(12), g_main,
                              (HMENU)406, GetModuleHandleW(0), 0);
    // An empty theme removes the visual style; themed progress bars ignore the bar and background
    // colours set below.
    SetWindowTheme(g_bprog, L"", L"");
    SendMessageW(g_bprog, PBM_SETRANGE32, 0, 1000);
    SendMessageW(g_bprog, PBM_SETBARCOLOR, 0, col_gold);
    SendMessageW(g_bprog, PBM_SETBKCOLOR, 0, col_field);
    g_status = mk(L"STATIC", L"", SS_ENDELLIPSIS, 16, 683, 286, 20, 207);
    g_breport = mk(L"BUTTON", L"Informe...", WS_TABSTOP, 318, 675, 90, 34, 210);
    g_blogs = mk(L"BUTTON", L"Registros", WS_TABSTOP, 416, 675, 90, 34, 403);
    g_bclose = mk(L"BUTTON", L"Cerrar", WS_TABSTOP, 514, 675, 90, 34, 205);
    g_bbtn = mk(L"BUTTON", L"Compilar", WS_TABSTOP | BS_OWNERDRAW, 616, 672, 150, 40, 402);
    SetWindowSubclass(g_bbtn, play_hover, 1, 0);
    // The tooltip window is made once and kept for later calls.
    if (!g_tip)
        tip_make();
    tip_add(g_bpath, k_tip_path);
    tip_add(g_breport, k_tip_report);
    tip_add(g_blogs, k_tip_logs);
}

void bview_create()
{
    controls_make();
    for (int i = 0; i < step_count; i++)
        step_show(i);
    // The saved folder is filled in first, then checked, so the button state matches the prefilled
    // path.
    prefill_dump();
    dump_check();
    DragAcceptFiles(g_main, TRUE);
    SetWindowTextW(g_status, g_python[0] ? L"Elige tu carpeta de volcado y pulsa Compilar."
                                         : L"No se encontr\u00f3 Python: el paquete constructor trae el suyo "
                                           L"(deps\\python).");
}

void bview_command(int id, int code, HWND)
{
    // The ids are the ones given to the controls in controls_make; 210 is the report button.
    switch (id) {
    case 400:
        if (code == EN_CHANGE)
            dump_check();
        break;
    case 401:
        browse();
        break;
    case 402:
        build_start();
        break;
    case 403:
        logs_open();
        break;
    case 210:
        make_report(g_main);
        break;
    }
}

void bview_clock()
{
    DWORD elapsed = GetTickCount() - g_bt0;
    // compile.log is read only while step 7 runs.
    int compiling = g_bstate[compile_step] == step_running;
    if (compiling)
        compile_read();
    progress_update();
    wchar_t s[128];
    clock_text(s, 128, elapsed, compiling, g_bcompile);
    SetWindowTextW(g_status, s);
}

void bview_drop(HDROP d)
{
    // Taken whole, however long: the field's check then refuses a name no path can hold, where a
    // drop left out would keep the folder shown before ready to build.
    UINT len = DragQueryFileW(d, 0, 0, 0);
    // Drops are taken only in the build view (g_mode 1), with no build running and a nonempty
    // name. The second query returns the characters copied, so equality with len means the whole
    // name arrived.
    wchar_t *path = g_mode == 1 && !g_bproc && len ? (wchar_t *)calloc(len + 1, sizeof(wchar_t)) : 0;
    if (path && DragQueryFileW(d, 0, path, len + 1) == len)
        SetWindowTextW(g_bpath, path);
    free(path);
    DragFinish(d);
}

void bview_line(const wchar_t *line)
{
    // Every line goes into the log, including lines that are not step lines.
    log_append(g_blog, line);
    int n, state;
    if (!step_parse(line, &n, &state) || state < 0)
        return;
    // step_apply returns a mask of the steps whose display changed, with bit i for step i.
    unsigned shown = step_apply(g_bstate, n, state);
    for (int i = 0; i < step_count; i++)
        if (shown & (1u << i))
            step_show(i);
    progress_update();
}

static void to_settings(DWORD elapsed)
{
    HWND gone[] = {g_bpath, g_bbrowse, g_bcheck, g_blog, g_bprog, g_bbtn, g_blogs, g_bclose,
                   g_bintro, g_blabel, g_status, g_breport};
    // All build-view windows go, the status line included; the status text is written only after
    // create_controls and load_all have run.
    for (HWND w : gone)
        DestroyWindow(w);
    for (HWND w : g_bstep)
        DestroyWindow(w);
    DragAcceptFiles(g_main, FALSE);
    // Mode 0 makes bview_drop ignore any later drops.
    g_mode = 0;
    create_controls();
    load_all();
    set_window_icon(g_main);
    wchar_t s[256];
    done_text(s, 256, elapsed, 1);
    SetWindowTextW(g_status, s);
    InvalidateRect(g_main, 0, TRUE);
    SetFocus(g_play);
}

void bview_done(DWORD code)
{
    CloseHandle(g_bproc);
    g_bproc = 0;
    if (g_bjob) {
        CloseHandle(g_bjob);  // ends whatever of the build still runs
        g_bjob = 0;
    }
    DWORD elapsed = GetTickCount() - g_bt0;
    wchar_t dll[MAX_PATH];
    // A build counts as done only when the game, its DLL and the ELF all exist; exit code 0 alone
    // is not enough.
    int built = below_root(dll, rp_dll) && path_kind(g_game) >= 0 && path_kind(dll) >= 0 && path_kind(g_elf) >= 0;
    if (code == 0 && built) {
        to_settings(elapsed);
        return;
    }
    // Steps still marked running are shown as failed, so the display shows where the build
    // stopped.
    for (int i = 0; i < step_count; i++)
        if (g_bstate[i] == step_running) {
            g_bstate[i] = step_failed;
            step_show(i);
        }
    wchar_t s[256];
    done_text(s, 256, elapsed, 0);
    SetWindowTextW(g_status, s);
    // Inputs come back on, and the button is enabled again only if the folder still checks good.
    inputs_enable(1);
}

void bview_color(HWND ctl, COLORREF *fg, COLORREF *bg, HBRUSH *br)
{
    // Sets only the colours it has values for; any other control keeps whatever the caller passed
    // in.
    if (ctl == g_blog || ctl == g_bpath) {
        *fg = col_text;
        *bg = col_field;
        *br = g_brfield;
    } else if (ctl == g_bcheck) {
        *fg = g_bok ? col_accent : col_muted;
    } else {
        for (int i = 0; i < step_count; i++)
            if (ctl == g_bstep[i])
                *fg = k_step_color[g_bstate[i]];
    }
}
