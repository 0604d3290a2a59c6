// The limit for the launcher's start-up: one window of the main window's styles and size holding
// the controls of one of its views (argument "build" or "settings"): the same classes, styles,
// 96-DPI rectangles, fonts and count, with their tooltip tools, combo items and trackbar ranges.
// Nothing else: no themes, no files read, no colours; the window paints the panel colour once.
#include "baseline.h"

#include <windows.h>
#include <commctrl.h>

#include <wchar.h>

// One row of a view's table: class, text and a style that controls_make ORs with WS_CHILD and
// WS_VISIBLE. x, y, cx and cy are the 96-DPI client rectangle, used unscaled because the process
// is DPI-aware. The defaulted fields let a row stop after cy.
struct control {
    const wchar_t *cls;
    const wchar_t *text;
    DWORD style;
    short x, y, cx, cy;
    char small = 0;  // the small font instead of the message font
    char tip = 0;    // a tool of the tooltip
    short n = 0;     // combo items, trackbar range or progress range
    short tic = 0;   // trackbar tick frequency
};

// Short class names for the tables; controls_make compares cls to CB and TB by content with
// wcscmp, not by pointer.
#define ST L"STATIC"
#define BT L"BUTTON"
#define ED L"EDIT"
#define CB L"COMBOBOX"
#define TB L"msctls_trackbar32"
// Style sets shared by the combo boxes, the number fields, the trackbars and the check boxes.
#define COMBO (CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP)
#define FIELD (ES_CENTER | ES_NUMBER | WS_BORDER | WS_TABSTOP)
#define TRACK (TBS_AUTOTICKS | WS_TABSTOP)
#define CHECK (BS_AUTOCHECKBOX | WS_TABSTOP)

// The build view has 22 rows. Three of them carry tooltip tools (the dump field, Informe and
// Registros), the log edit uses the small font, and the progress bar runs from 0 to 1000.
static const control k_build[] = {
    {ST, L"Tarnwick compila el juego en este PC a partir de tu propia copia extra\u00edda del juego. "
         L"No se descarga nada del juego; tarda unos 5 minutos en un PC r\u00e1pido.", 0, 30, 278, 720, 36},
    {ST, L"Carpeta de volcado", 0, 30, 328, 100, 20},
    {ED, L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 130, 324, 512, 24, 0, 1},
    {BT, L"Examinar...", WS_TABSTOP, 650, 323, 100, 26},
    {ST, L"Elige la carpeta que contiene exefs y romfs.", 0, 130, 354, 620, 20},
    {ST, L"\u25cb 1. Paso", 0, 30, 392, 270, 20},
    {ST, L"\u25cb 2. Paso", 0, 30, 414, 270, 20},
    {ST, L"\u25cb 3. Paso", 0, 30, 436, 270, 20},
    {ST, L"\u25cb 4. Paso", 0, 30, 458, 270, 20},
    {ST, L"\u25cb 5. Paso", 0, 30, 480, 270, 20},
    {ST, L"\u25cb 6. Paso", 0, 30, 502, 270, 20},
    {ST, L"\u25cb 7. Paso", 0, 30, 524, 270, 20},
    {ST, L"\u25cb 8. Paso", 0, 30, 546, 270, 20},
    {ST, L"\u25cb 9. Paso", 0, 30, 568, 270, 20},
    {ST, L"\u25cb 10. Paso", 0, 30, 590, 270, 20},
    {ED, L"", WS_VSCROLL | WS_BORDER | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 310, 388, 440, 220, 1},
    {PROGRESS_CLASSW, 0, 0, 30, 630, 720, 12, 0, 0, 1000},
    {ST, L"Elige tu carpeta de volcado y pulsa Compilar.", SS_ENDELLIPSIS, 16, 683, 286, 20},
    {BT, L"Informe...", WS_TABSTOP, 318, 675, 90, 34, 0, 1},
    {BT, L"Registros", WS_TABSTOP, 416, 675, 90, 34, 0, 1},
    {BT, L"Cerrar", WS_TABSTOP, 514, 675, 90, 34},
    {BT, L"Compilar", WS_TABSTOP | BS_OWNERDRAW, 616, 672, 150, 40},
};

// The settings view. For trackbars, n is the top of the range and tic is the tick step: the FPS
// trackbar runs from 0 to 60 with a tick every 10, which gives seven ticks. For combos, n is the
// item count, each item the same placeholder.
static const control k_settings[] = {
    {ST, L"Renderizador", 0, 30, 282, 136, 20},
    {CB, L"", COMBO, 172, 278, 266, 200, 0, 1, 2},
    {ST, L"Perfil", 0, 30, 314, 136, 20},
    {CB, L"", COMBO, 172, 310, 266, 200, 0, 1, 2},
    {ST, L"Modo de ventana", 0, 30, 346, 136, 20},
    {CB, L"", COMBO, 172, 342, 266, 200, 0, 1, 3},
    {ST, L"Tama\u00f1o de ventana", 0, 30, 378, 136, 20},
    {ED, L"1280", FIELD, 172, 374, 56, 23, 0, 1},
    {ST, L"x", SS_CENTER, 228, 378, 16, 20},
    {ED, L"720", FIELD, 244, 374, 56, 23, 0, 1},
    {CB, L"", COMBO, 308, 374, 130, 200, 0, 0, 6},
    {ST, L"Sincr. vertical", 0, 30, 410, 136, 20},
    {CB, L"", COMBO, 172, 406, 266, 200, 0, 1, 6},
    {ST, L"FPS (beta)", 0, 30, 442, 136, 20},
    {TB, L"", TRACK, 168, 438, 214, 26, 0, 1, 60, 10},
    {ST, L"60", SS_RIGHT, 390, 442, 48, 20},
    {ST, L"Latencia de entrada", 0, 30, 474, 136, 20},
    {CB, L"", COMBO, 172, 470, 266, 200, 0, 1, 3},
    {ST, L"Escala de resoluci\u00f3n", 0, 30, 506, 136, 20},
    {TB, L"", TRACK, 168, 502, 274, 26, 0, 1, 50, 5},
    {ST, L"1,00 (1280x720)", 0, 172, 530, 266, 18},
    {ST, L"Filtrado anisotr\u00f3pico", 0, 30, 556, 136, 20},
    {CB, L"", COMBO, 172, 552, 266, 200, 0, 1, 5},
    {ST, L"Relaci\u00f3n de aspecto", 0, 30, 588, 136, 20},
    {CB, L"", COMBO, 172, 584, 266, 200, 0, 1, 2},
    {BT, L"", CHECK, 30, 618, 20, 20},
    {ST, L"Mostrar el tiempo de fotograma en el t\u00edtulo de la ventana", SS_NOTIFY, 54, 620, 384, 20},
    {ST, L"Los ajustes gr\u00e1ficos se aplican la pr\u00f3xima vez que arranque el juego.", 0, 30, 650, 408, 34, 1},
    {ST, L"Entrada", 0, 482, 282, 100, 20},
    {CB, L"", COMBO, 588, 278, 162, 200, 0, 1, 3},
    {ST, L"Botones", 0, 482, 314, 100, 20},
    {CB, L"", COMBO, 588, 310, 162, 200, 0, 1, 3},
    {ST, L"Iconos", 0, 482, 346, 100, 20},
    {CB, L"", COMBO, 588, 342, 162, 200, 0, 1, 4},
    {ST, L"Zona muerta", 0, 482, 378, 100, 20},
    {TB, L"", TRACK, 584, 374, 110, 26, 0, 1, 50, 10},
    {ST, L"0,10", SS_RIGHT, 702, 378, 48, 20},
    {ST, L"Vibraci\u00f3n", 0, 482, 410, 100, 20},
    {BT, L"", CHECK, 588, 408, 20, 20},
    {ST, L"S\u00ed", SS_NOTIFY, 612, 410, 60, 20},
    {ST, L"Fuerza", 0, 482, 442, 100, 20},
    {TB, L"", TRACK, 584, 438, 110, 26, 0, 0, 40, 10},
    {ST, L"1,00", SS_RIGHT, 702, 442, 48, 20},
    {BT, L"Reasignar mando...", WS_TABSTOP, 482, 482, 268, 30, 0, 1},
    {BT, L"Probar mando...", WS_TABSTOP, 482, 520, 268, 30, 0, 1},
    {BT, L"Teclado y rat\u00f3n...", WS_TABSTOP, 482, 558, 268, 30, 0, 1},
    {BT, L"HDR y color avanzado...", WS_TABSTOP, 482, 596, 268, 30, 0, 1},
    {ST, L"Los ajustes del mando se aplican al instante, tambi\u00e9n con el juego en marcha.", 0, 482, 636, 268, 46,
     1},
    {ST, L"", 0, 16, 707, 160, 36, 1},
    {BT, L"Informe...", WS_TABSTOP, 192, 707, 76, 34, 0, 1},
    {BT, L"Mods...", WS_TABSTOP, 276, 707, 76, 34, 0, 1},
    {BT, L"Carpeta cfg", WS_TABSTOP, 360, 707, 76, 34, 0, 1},
    {BT, L"Guardar", WS_TABSTOP, 444, 707, 76, 34},
    {BT, L"Cerrar", WS_TABSTOP, 528, 707, 76, 34},
    {BT, L"Jugar", BS_OWNERDRAW | WS_TABSTOP, 616, 704, 150, 40},
};

// The build table is used unless wWinMain finds "settings" anywhere in the command line; g_count
// is set together with the table in both places.
static const control *g_table = k_build;
static int g_count = sizeof k_build / sizeof k_build[0];

static void controls_make(HWND w)
{
    NONCLIENTMETRICSW ncm = {};
    ncm.cbSize = 504;  // as the launcher asks for it
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &ncm, 0);
    HFONT font = CreateFontIndirectW(&ncm.lfMessageFont);
    LOGFONTW lf = ncm.lfMessageFont;
    // An 8-point font at 96 DPI whatever the screen: MulDiv(8, 96, 72) rounds 10.67 to 11, a
    // character height of 11 pixels.
    lf.lfHeight = -MulDiv(8, 96, 72);
    HFONT small = CreateFontIndirectW(&lf);

    HINSTANCE inst = GetModuleHandleW(0);
    // One tooltip for the window, made before the controls so that each row flagged tip can be
    // added as a tool as soon as it is created.
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, 0, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, w, 0, inst, 0);
    for (int i = 0; i < g_count; i++) {
        const control &c = g_table[i];
        // Row i gets ID 100 + i: the last build row, Compilar at index 21, gets 121.
        HWND h = CreateWindowExW(0, c.cls, c.text, c.style | WS_CHILD | WS_VISIBLE, c.x, c.y, c.cx, c.cy, w,
                                 (HMENU)(INT_PTR)(100 + i), inst, 0);
        SendMessageW(h, WM_SETFONT, (WPARAM)(c.small ? small : font), FALSE);
        if (c.tip) {
            TOOLINFOW ti = {};
            ti.cbSize = sizeof ti;
            // TTF_IDISHWND makes uId the control's handle; TTF_SUBCLASS lets the tooltip watch the
            // control's mouse messages itself.
            ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            ti.hwnd = w;
            ti.uId = (UINT_PTR)h;
            ti.lpszText = (LPWSTR)L"Ayuda";
            SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&ti);
        }
        if (!wcscmp(c.cls, CB)) {
            for (int k = 0; k < c.n; k++)
                SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)L"Opci\u00f3n");
            // Every combo starts showing its first item.
            SendMessageW(h, CB_SETCURSEL, 0, 0);
        } else if (!wcscmp(c.cls, TB)) {
            // TRUE redraws the trackbar at once; the range always starts at 0.
            SendMessageW(h, TBM_SETRANGE, TRUE, MAKELPARAM(0, c.n));
            SendMessageW(h, TBM_SETTICFREQ, c.tic, 0);
        } else if (!wcscmp(c.cls, PROGRESS_CLASSW)) {
            SendMessageW(h, PBM_SETRANGE32, 0, c.n);
        }
    }
}

static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    // Runs inside CreateWindowExW in wWinMain, so all controls exist before ShowWindow and the
    // first paint.
    case WM_CREATE:
        controls_make(w);
        return 0;
    case WM_PAINT:
        baseline_paint(w);
        return 0;
    case WM_DESTROY:
        // Posts WM_QUIT so the message loop ends once the window is gone.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR args, int show)
{
    if (wcsstr(args, L"settings")) {
        g_table = k_settings;
        g_count = sizeof k_settings / sizeof k_settings[0];
    }
    // Called before any window, so the 96-DPI rectangles are taken as pixels and not scaled by the
    // system.
    SetProcessDPIAware();
    // Registers the trackbar, progress and tooltip classes that controls_make creates during
    // WM_CREATE, so it must come before CreateWindowExW.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    wc.lpszClassName = L"BenchControls";
    RegisterClassW(&wc);
    // WS_CLIPCHILDREN keeps the window's panel paint from drawing over its controls.
    const DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The client area the views are laid out in, 780 by 756. AdjustWindowRectEx grows it by the
    // caption and frame, so the outer size passed to CreateWindowExW leaves exactly that client
    // area.
    RECT r = {0, 0, 780, 756};
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_CONTROLPARENT);
    HWND w = CreateWindowExW(WS_EX_CONTROLPARENT, L"BenchControls", L"controls", style, CW_USEDEFAULT, 0,
                             r.right - r.left, r.bottom - r.top, 0, 0, inst, 0);
    ShowWindow(w, show);
    // Its result becomes the process's exit code.
    return baseline_loop();
}
