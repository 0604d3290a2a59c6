// Start-up: layout DPI, optional dark mode, project paths, view choice, interpreter,
// cleared game variables, fonts, brushes, banner art, the main window and the message loop.
#include "tarnwick.h"

#include <dwmapi.h>
#include <stdio.h>
#include <wchar.h>

int g_dpi_sys = 96;
int g_dpi = 96;
allow_dark_fn p_AllowDarkModeForWindow;
wchar_t g_root[MAX_PATH];
wchar_t g_buildd[MAX_PATH];
wchar_t g_ini[2][MAX_PATH];
wchar_t g_game[MAX_PATH];
wchar_t g_elf[MAX_PATH];
wchar_t g_modsdir[MAX_PATH];
wchar_t g_modsini[MAX_PATH];
int g_mode;
wchar_t g_python[MAX_PATH];
int g_bundled;
HFONT g_font, g_bigfont, g_headfont, g_smallfont, g_titlefont;
HBRUSH g_brbg, g_brpanel, g_brfield;
HBITMAP g_art;
COLORREF g_caption = col_bg;

static const DWORD k_mainstyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
static const DWORD k_mainexstyle = WS_EX_CONTROLPARENT;

// The game reads these at its start; none may leak in from the user's environment.
static const wchar_t *const k_gamevars[] = {
    L"TROV_SEQ", L"TROV_SCRIPT", L"TROV_PRESS", L"TROV_SHOT", L"TROV_SHOT_EVERY", L"TROV_SHOT_DIR",
    L"TROV_PROF15", L"TROV_HITCH", L"TROV_TRACE", L"TROV_CONFIG", L"TROV_GRAPHICS_CONFIG", L"TROV_PAD_LAYOUT",
};

int S(int v)
{
    return MulDiv(v, g_dpi, 96);
}

static int file_exists(const wchar_t *path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

static int below(wchar_t *out, const wchar_t *base, root_path rel)
{
    return fit(out, MAX_PATH, L"%ls%ls%ls", base, dir_sep(base), k_root_paths[rel]);
}

int below_root(wchar_t *out, root_path rel)
{
    return below(out, g_root, rel);
}

void dpi_init()
{
    HDC dc = GetDC(0);
    g_dpi_sys = g_dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(0, dc);

    wchar_t v[16];
    DWORD n = GetEnvironmentVariableW(L"TARNWICK_LAUNCHER_DPI", v, 16);
    if (n > 0 && n < 16) {
        int d = dpi_parse(v);
        if (d)
            g_dpi = d;
    }

    // The frame and the room are measured once, at the DPI before fitting.
    int d = g_dpi;
    RECT r = {0, 0, MulDiv(780, d, 96), MulDiv(756, d, 96)};
    AdjustWindowRectEx(&r, k_mainstyle, FALSE, k_mainexstyle);
    int extraw = (r.right - r.left) - MulDiv(780, d, 96);
    int extrah = (r.bottom - r.top) - MulDiv(756, d, 96);
    RECT wa;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    int availw = (wa.right - wa.left) - extraw - 16;
    int availh = (wa.bottom - wa.top) - extrah - 16;
    g_dpi = dpi_fit(g_dpi, availw, availh, 780, 756);  // main window
    g_dpi = dpi_fit(g_dpi, availw, availh, 900, 536);  // keys window
    g_dpi = dpi_fit(g_dpi, availw, availh, 760, 620);  // mods window
}

void dark_init()
{
    HMODULE ux = LoadLibraryExW(L"uxtheme.dll", 0, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!ux)
        return;
    typedef int(WINAPI * prefer_fn)(int);
    prefer_fn prefer = (prefer_fn)GetProcAddress(ux, MAKEINTRESOURCEA(135));
    if (prefer)
        prefer(2);
    p_AllowDarkModeForWindow = (allow_dark_fn)GetProcAddress(ux, MAKEINTRESOURCEA(133));
}

// 1 when scripts\setup.py is in dir, 0 when it is not, -1 when that cannot be found out. A
// folder too deep for the plain probe is asked in the extended form: a probe cut or left
// unformed would say "missing" and make the folder above the root.
static int setup_in(const wchar_t *dir)
{
    wchar_t probe[MAX_PATH], longdir[2 * MAX_PATH], whole[2 * MAX_PATH];
    if (below(probe, dir, rp_setup))
        return file_exists(probe);
    if (!long_form(longdir, 2 * MAX_PATH, dir) ||
        !fit(whole, 2 * MAX_PATH, L"%ls\\%ls", longdir, k_root_paths[rp_setup]))
        return -1;
    return file_exists(whole);
}

int paths_init(const wchar_t *progdir)
{
    // The root is the program's folder when it holds the project, else its parent.
    int here = setup_in(progdir);
    if (here < 0)
        return 0;
    if (here) {
        if (!fit(g_root, MAX_PATH, L"%ls", progdir))
            return 0;
    } else {
        wchar_t up[MAX_PATH + 3];
        DWORD n = fit(up, MAX_PATH + 3, L"%ls\\..", progdir) ? GetFullPathNameW(up, MAX_PATH, g_root, 0) : 0;
        if (n == 0 || n >= MAX_PATH) {
            g_root[0] = 0;
            return 0;
        }
    }
    // Every fixed path below the root is formed in MAX_PATH characters and a cut one would
    // name another file, so a root too deep for the longest of them is refused whole.
    if (wcslen(g_root) > (size_t)root_limit(MAX_PATH)) {
        g_root[0] = 0;
        return 0;
    }
    below_root(g_buildd, rp_build);
    below_root(g_ini[0], rp_graphics);
    below_root(g_ini[1], rp_controllers);
    below_root(g_game, rp_game);
    below_root(g_elf, rp_elf);
    below_root(g_modsdir, rp_mods);
    below_root(g_modsini, rp_mods_ini);
    project_open();
    return 1;
}

void view_choose(const wchar_t *args)
{
    static const root_path k_built[] = {rp_game, rp_dll, rp_elf};
    wchar_t p[MAX_PATH];
    if (!below_root(p, rp_setup) || !file_exists(p)) {
        g_mode = 0;
        return;
    }
    for (root_path rel : k_built) {
        if (!below_root(p, rel) || !file_exists(p)) {
            g_mode = 1;
            return;
        }
    }
    g_mode = has_build_flag(args) ? 1 : 0;
}

void python_find()
{
    if (below_root(g_python, rp_python) && file_exists(g_python)) {
        g_bundled = 1;
        return;
    }
    g_bundled = 0;
    DWORD n = SearchPathW(0, L"python.exe", 0, MAX_PATH, g_python, 0);
    if (n == 0 || n >= MAX_PATH || wcsstr(g_python, L"WindowsApps"))
        g_python[0] = 0;
}

void env_clear()
{
    for (const wchar_t *v : k_gamevars)
        SetEnvironmentVariableW(v, 0);
}

static HFONT font_from(const LOGFONTW *base, LONG height, LONG weight, const wchar_t *face)
{
    LOGFONTW lf = *base;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    if (face) {
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return CreateFontIndirectW(&lf);
}

void fonts_init()
{
    NONCLIENTMETRICSW ncm;
    ZeroMemory(&ncm, sizeof ncm);
    ncm.cbSize = 504;  // the size without the padded-border field, known to every Windows
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &ncm, 0);
    const LOGFONTW *mf = &ncm.lfMessageFont;
    g_font = font_from(mf, MulDiv(mf->lfHeight, g_dpi, g_dpi_sys), mf->lfWeight, 0);
    g_bigfont = font_from(mf, -MulDiv(12, g_dpi, 72), 700, 0);
    g_headfont = font_from(mf, -MulDiv(9, g_dpi, 72), 600, 0);
    g_smallfont = font_from(mf, -MulDiv(8, g_dpi, 72), mf->lfWeight, 0);
    g_titlefont = font_from(mf, -MulDiv(34, g_dpi, 72), 700, L"Palatino Linotype");

    g_brbg = CreateSolidBrush(col_bg);
    g_brpanel = CreateSolidBrush(col_panel);
    g_brfield = CreateSolidBrush(col_field);
}

void art_init()
{
    wchar_t path[MAX_PATH];
    if (!below_root(path, rp_art))
        return;
    HBITMAP src = (HBITMAP)LoadImageW(0, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!src)
        return;
    BITMAP sb;
    GetObjectW(src, sizeof sb, &sb);
    int pw = sb.bmWidth, ph = sb.bmHeight < 0 ? -sb.bmHeight : sb.bmHeight;

    int w = MulDiv(780, g_dpi, 96), h = MulDiv(244, g_dpi, 96);
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = 0;
    HBITMAP dst = CreateDIBSection(0, &bi, DIB_RGB_COLORS, &bits, 0, 0);
    if (!dst || !bits) {
        if (dst)
            DeleteObject(dst);
        DeleteObject(src);
        return;
    }

    int top, bandh;
    banner_band(pw, ph, &top, &bandh);
    HDC sdc = CreateCompatibleDC(0), ddc = CreateCompatibleDC(0);
    HGDIOBJ so = SelectObject(sdc, src), dobj = SelectObject(ddc, dst);
    SetStretchBltMode(ddc, HALFTONE);
    SetBrushOrgEx(ddc, 0, 0, 0);
    StretchBlt(ddc, 0, 0, w, h, sdc, 0, top, pw, bandh, SRCCOPY);
    GdiFlush();
    SelectObject(sdc, so);
    SelectObject(ddc, dobj);
    DeleteDC(sdc);
    DeleteDC(ddc);
    DeleteObject(src);

    banner_fade((uint8_t *)bits, w, h, w * 4);
    const uint8_t *px = (const uint8_t *)bits;
    g_caption = RGB(px[2], px[1], px[0]);
    g_art = dst;
}

void caption_dark(HWND w)
{
    DWORD on = 1, cap = g_caption, text = col_caption_text;
    DwmSetWindowAttribute(w, 20, &on, sizeof on);
    DwmSetWindowAttribute(w, 35, &cap, sizeof cap);
    DwmSetWindowAttribute(w, 36, &text, sizeof text);
}

HWND main_create(int show)
{
    HINSTANCE inst = GetModuleHandleW(0);
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndproc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    wc.hbrBackground = g_brbg;
    wc.lpszClassName = L"TarnwickLauncher";
    wc.hIcon = (HICON)LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                 GetSystemMetrics(SM_CYICON), 0);
    if (!wc.hIcon)
        wc.hIcon = LoadIconW(0, IDI_APPLICATION);
    wc.hIconSm = (HICON)LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                   GetSystemMetrics(SM_CYSMICON), 0);
    RegisterClassExW(&wc);

    RECT r = {0, 0, S(780), S(756)};
    AdjustWindowRectEx(&r, k_mainstyle, FALSE, k_mainexstyle);
    int ww = r.right - r.left, wh = r.bottom - r.top;
    RECT wa;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    int x = wa.left + ((wa.right - wa.left) - ww) / 2;
    int y = wa.top + ((wa.bottom - wa.top) - wh) / 2;
    const wchar_t *title = g_mode ? L"Olvenar Tarnwick" : L"Olvenar \u00b7 Quillmere 2 Recomp";
    HWND w = CreateWindowExW(k_mainexstyle, L"TarnwickLauncher", title, k_mainstyle, x, y, ww, wh, 0, 0, inst, 0);
    if (!w)
        return 0;
    set_window_icon(w);
    caption_dark(w);
    ShowWindow(w, show);
    return w;
}

int startup(const wchar_t *progdir, const wchar_t *args)
{
    SetProcessDPIAware();
    if (!paths_init(progdir))
        return 0;
    CoInitializeEx(0, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    dpi_init();
    dark_init();
    view_choose(args);
    python_find();
    env_clear();
    fonts_init();
    art_init();
    return 1;
}

// Left and right modifiers are told apart; Delete clears the slot being captured.
static unsigned capture_code(unsigned vk, unsigned lp)
{
    int ext = (lp >> 24) & 1;
    if (vk == VK_MENU)
        vk = ext ? VK_RMENU : VK_LMENU;
    else if (vk == VK_CONTROL)
        vk = ext ? VK_RCONTROL : VK_LCONTROL;
    else if (vk == VK_SHIFT)
        vk = MapVirtualKeyW((lp >> 16) & 0xff, MAPVK_VSC_TO_VK_EX);
    return vk == VK_DELETE ? 0 : vk;
}

void loop_msg(MSG *m)
{
    if (g_kwin && g_kcap >= 0 && (m->hwnd == g_kwin || IsChild(g_kwin, m->hwnd))) {
        switch (m->message) {
        case WM_LBUTTONDOWN: kassign(VK_LBUTTON); return;
        case WM_RBUTTONDOWN: kassign(VK_RBUTTON); return;
        case WM_MBUTTONDOWN: kassign(VK_MBUTTON); return;
        case WM_XBUTTONDOWN: kassign(HIWORD(m->wParam) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2); return;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: kassign(capture_code((unsigned)m->wParam, (unsigned)m->lParam)); return;
        // A button takes a double-click as a press and holds the mouse until the release,
        // which is dropped here: so the double-click goes too.
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_XBUTTONUP:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_CONTEXTMENU:
            return;
        }
    }
    HWND tools[] = {g_kwin, g_hwin, g_mwin, g_main};
    for (HWND t : tools)
        if (t && IsDialogMessageW(t, m))
            return;
    TranslateMessage(m);
    DispatchMessageW(m);
}

int tarnwick_main(const wchar_t *args, int show)
{
    wchar_t dir[MAX_PATH];
    DWORD n = GetModuleFileNameW(0, dir, MAX_PATH);
    if (n == 0)
        return 0;
    wchar_t *slash = n < MAX_PATH ? wcsrchr(dir, L'\\') : 0;
    // A program at a drive's root keeps that backslash: "X:" alone is the folder last current on X:.
    if (slash)
        slash[slash == dir + 2] = 0;
    // Every fixed project path is formed in a buffer of MAX_PATH characters and a cut one would
    // name other files: a program path or a project root too long for them, or a program folder
    // that cannot be asked whether it holds the project, ends the launcher here, before any
    // window is made or any file is touched.
    if (n >= MAX_PATH || !startup(dir, args)) {
        MessageBoxW(0, L"La ruta de la carpeta de Tarnwick es demasiado larga: mu\u00e9vela a una ruta m\u00e1s "
                       L"corta.", TITLE_MSG, MB_OK | MB_ICONERROR);
        return 0;
    }
    if (!main_create(show))
        return 0;  // nothing to show and nothing to end the loop
    MSG m;
    while (GetMessageW(&m, 0, 0, 0) > 0)
        loop_msg(&m);
    return 0;
}
