// Settings view: the rows of both panels, the size presets, the notes, the tool buttons and
// the bottom line; keeps enabled states, notes, preset, "Guardar" and status in step with the values.
#include "tarnwick.h"

#include <stdio.h>
#include <string.h>

// g_save is assigned in mk_button when the id is 203.
HWND g_sizes, g_gfxnote, g_padnote, g_save;

// Preset i appears at combo index i + 1, after "Personalizado" at index 0.
static const int k_sizes[5][2] = {{1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

static const wchar_t k_t1[] = L"Tama\u00f1o del \u00e1rea de cliente de la ventana en modo ventana.";
static const wchar_t k_t2[] =
    L"Ejecuta game_native.exe --pad-map 1 en una consola: pulsa cada bot\u00f3n que nombra en el mando del "
    L"jugador 1 (se salta a los 8 s). Escribe en controllers.ini una secci\u00f3n [device] para ese mando.";
static const wchar_t k_t3[] =
    L"Ejecuta game_native.exe --pad-test en una consola: lista los mandos que ve SDL y muestra los botones que "
    L"pulsas. Cierra la ventana para parar.";
static const wchar_t k_t4[] =
    L"Reasigna el teclado y el rat\u00f3n (dos teclas o botones por acci\u00f3n) y configura la c\u00e1mara con el "
    L"rat\u00f3n. Escribe la secci\u00f3n [keyboard] de controllers.ini.";
static const wchar_t k_t5[] =
    L"HDR10 / scRGB: modo, blanco SDR, pico de luminancia y expansi\u00f3n de altas luces. Escribe las claves "
    L"hdr* de graphics.ini.";
static const wchar_t k_t6[] =
    L"Crea tarnwick-report.zip en la carpeta de Tarnwick: los registros y los datos de este PC (versi\u00f3n de "
    L"Windows, CPU, tarjeta gr\u00e1fica y controlador), nada del juego. Env\u00edalo a quien te ayude.";
static const wchar_t k_t7[] =
    L"Mods de c\u00f3digo: activa y desactiva los parches de emulador (.pchtxt, .ips) de la carpeta de mods. Se "
    L"compilan dentro del juego, as\u00ed que un cambio necesita recompilar (cerca de un minuto; lo hace la "
    L"ventana).";
static const wchar_t k_t8[] =
    L"Abre la carpeta con graphics.ini y controllers.ini (cada opci\u00f3n est\u00e1 explicada all\u00ed).";

// Rows of each panel in creation order, with the panel's label x, control x, control width
// and each row's top.
struct panel_row {
    // row indexes g_s; top is the y coordinate of the row's controls.
    int row, top;
};
// The size line is created between these two lists at y 374, which is why vsync starts at 406.
static const panel_row k_gfx_top[] = {{row_renderer, 278}, {row_profile, 310}, {row_window, 342}};
static const panel_row k_gfx_rest[] = {{row_vsync, 406}, {row_fps, 438},    {row_latency, 470},
                                       {row_scale, 502}, {row_aniso, 552}, {row_aspect, 584},
                                       {row_overlay, 616}};
static const panel_row k_pad[] = {{row_input, 278},    {row_layout, 310}, {row_prompts, 342},
                                  {row_deadzone, 374}, {row_rumble, 406}, {row_strength, 438}};

void tip_make()
{
    g_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, 0, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, g_main, 0,
                            GetModuleHandleW(0), 0);
    // Tip width is 360 scaled by g_dpi / 96, which gives 540 at 144 dpi. Tips stay visible for 20
    // s so that the long ones can be read.
    SendMessageW(g_tip, TTM_SETMAXTIPWIDTH, 0, MulDiv(360, g_dpi, 96));
    SendMessageW(g_tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 20000);
    theme_dark(g_tip, L"DarkMode_Explorer");
}

void tip_add(HWND ctl, const wchar_t *text)
{
    TOOLINFOW ti;
    ZeroMemory(&ti, sizeof ti);
    ti.cbSize = sizeof ti;
    // With TTF_IDISHWND, the tool is the whole control named by uId. TTF_SUBCLASS lets the tooltip
    // see the control's mouse messages without the window relaying them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = g_main;
    ti.uId = (UINT_PTR)ctl;
    ti.lpszText = (LPWSTR)text;
    SendMessageW(g_tip, TTM_ADDTOOLW, 0, (LPARAM)&ti);
}

static HWND mk_small(const wchar_t *text, int x, int y, int cx, int cy, int id)
{
    HWND c = mk(L"STATIC", text, 0, x, y, cx, cy, id);
    SendMessageW(c, WM_SETFONT, (WPARAM)g_smallfont, FALSE);
    return c;
}

// The control gets id 100 + row and a clickable label gets 300 + row; sview_command maps both back
// to the row. The overlay check box puts its label to the right of the box. Other check boxes have
// a label on the left and a clickable "Sí"/"No" value after the box.
static void mk_setting(int row, int l, int c, int w, int y)
{
    setting_row *r = &g_s[row];
    if (r->kind == kind_check && row == row_overlay) {
        r->ctl = mk(L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, l, y + 2, 20, 20, 100 + row);
        r->lbl = mk(L"STATIC", r->label, SS_NOTIFY, l + 24, y + 4, c + w - l - 24, 20, 300 + row);
    } else if (r->kind == kind_check) {
        r->lbl = mk(L"STATIC", r->label, 0, l, y + 4, c - l - 6, 20, -1);
        r->ctl = mk(L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, c, y + 2, 20, 20, 100 + row);
        r->val = mk(L"STATIC", L"S\u00ed", SS_NOTIFY, c + 24, y + 4, 60, 20, 300 + row);
    } else {
        if (r->label)
            r->lbl = mk(L"STATIC", r->label, 0, l, y + 4, c - l - 6, 20, -1);
        if (r->kind == kind_combo) {
            r->ctl = mk(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, c, y, w, 200, 100 + row);
            for (int i = 0; i < r->nopts; i++)
                SendMessageW(r->ctl, CB_ADDSTRING, 0, (LPARAM)r->opts[i].text);
        } else if (r->kind == kind_slider) {
            // The scale slider spans the full width and shows its value below it. Other sliders
            // are 52 units narrower so the value fits on their right.
            int wide = row == row_scale;
            r->ctl = mk(L"msctls_trackbar32", L"", TBS_AUTOTICKS | WS_TABSTOP, c - 4, y, wide ? w + 8 : w - 52, 26,
                        100 + row);
            // The range is 0 to slider_last, matching the positions that row_value converts.
            SendMessageW(r->ctl, TBM_SETRANGE, TRUE, MAKELPARAM(0, slider_last(r->min, r->max, r->step)));
            SendMessageW(r->ctl, TBM_SETTICFREQ, wide ? 5 : 10, 0);
            SendMessageW(r->ctl, TBM_SETLINESIZE, 0, 1);
            SendMessageW(r->ctl, TBM_SETPAGESIZE, 0, 5);
            if (wide)
                r->val = mk(L"STATIC", L"", 0, c, y + 28, w, 18, -1);
            else
                r->val = mk(L"STATIC", L"", SS_RIGHT, c + w - 48, y + 4, 48, 20, -1);
        }
    }
    if (r->tip)
        tip_add(r->ctl, r->tip);
}

static void mk_rows(const panel_row *rows, int n, int l, int c, int w)
{
    for (int i = 0; i < n; i++)
        mk_setting(rows[i].row, l, c, w, rows[i].top);
}

// The width and height edits share one line, with an "x" static serving as height's label. Their
// ids, 103 and 104, are 100 + row, so their EN_CHANGE reaches row_notified. ES_NUMBER allows only
// digits, and the five-digit limit still admits values above 16384, which size_ok refuses at save
// time.
static void mk_sizes()
{
    setting_row *wr = &g_s[row_width], *hr = &g_s[row_height];
    wr->lbl = mk(L"STATIC", wr->label, 0, 30, 378, 136, 20, -1);
    wr->ctl = mk(L"EDIT", L"", ES_CENTER | ES_NUMBER | WS_BORDER | WS_TABSTOP, 172, 374, 56, 23, 103);
    hr->lbl = mk(L"STATIC", L"x", SS_CENTER, 228, 378, 16, 20, -1);
    hr->ctl = mk(L"EDIT", L"", ES_CENTER | ES_NUMBER | WS_BORDER | WS_TABSTOP, 244, 374, 56, 23, 104);
    g_sizes = mk(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 308, 374, 130, 200, 200);
    SendMessageW(wr->ctl, EM_LIMITTEXT, 5, 0);
    SendMessageW(hr->ctl, EM_LIMITTEXT, 5, 0);
    SendMessageW(g_sizes, CB_ADDSTRING, 0, (LPARAM)L"Personalizado");
    for (const int *s : k_sizes) {
        wchar_t t[32];
        _snwprintf(t, 32, L"%d x %d", s[0], s[1]);
        t[31] = 0;
        SendMessageW(g_sizes, CB_ADDSTRING, 0, (LPARAM)t);
    }
    tip_add(wr->ctl, k_t1);
    tip_add(hr->ctl, k_t1);
}

static void mk_button(const wchar_t *text, int x, int y, int cx, int cy, int id, const wchar_t *tip)
{
    HWND b = mk(L"BUTTON", text, WS_TABSTOP, x, y, cx, cy, id);
    if (tip)
        tip_add(b, tip);
    // "Guardar" is kept so that update_ui can enable it only while something has changed.
    if (id == 203)
        g_save = b;
}

// Controls are created in Tab order, because the Tab key moves through WS_TABSTOP controls in
// creation order.
void create_controls()
{
    // The shared tooltip window is created only on the first call.
    if (!g_tip)
        tip_make();
    mk_rows(k_gfx_top, 3, 30, 172, 266);
    mk_sizes();
    mk_rows(k_gfx_rest, 7, 30, 172, 266);
    g_gfxnote = mk_small(L"", 30, 650, 408, 34, -1);
    mk_rows(k_pad, 6, 482, 588, 162);
    mk_button(L"Reasignar mando...", 482, 482, 268, 30, 201, k_t2);
    mk_button(L"Probar mando...", 482, 520, 268, 30, 202, k_t3);
    mk_button(L"Teclado y rat\u00f3n...", 482, 558, 268, 30, 208, k_t4);
    mk_button(L"HDR y color avanzado...", 482, 596, 268, 30, 750, k_t5);
    g_padnote = mk_small(L"", 482, 636, 268, 46, -1);
    g_status = mk_small(L"", 16, 707, 160, 36, 207);
    mk_button(L"Informe...", 192, 707, 76, 34, 210, k_t6);
    mk_button(L"Mods...", 276, 707, 76, 34, 209, k_t7);
    mk_button(L"Carpeta cfg", 360, 707, 76, 34, 206, k_t8);
    mk_button(L"Guardar", 444, 707, 76, 34, 203, 0);
    mk_button(L"Cerrar", 528, 707, 76, 34, 205, 0);
    // "Jugar" is owner-drawn and subclassed with play_hover.
    g_play = mk(L"BUTTON", L"Jugar", BS_OWNERDRAW | WS_TABSTOP, 616, 704, 150, 40, 204);
    SetWindowSubclass(g_play, play_hover, 1, 0);
}

void sview_create()
{
    // Controls must exist before load_all, since load_row writes into them.
    create_controls();
    load_all();
    // The missing-file status appears only for a file that ini_load reported as absent and that
    // was not flagged as unread.
    if ((!g_exists[0] && !g_unread[0]) || (!g_exists[1] && !g_unread[1]))
        SetWindowTextW(g_status, L"Falta un archivo de configuraci\u00f3n: el juego lo escribe, con comentarios, "
                                 L"en su primer arranque.");
}

static int is_value(int row, const char *value)
{
    char t[64];
    current(&g_s[row], t);
    return !strcmp(t, value);
}

// Only a text that differs is set, so that statics do not flicker on every change.
static void set_text(HWND w, const wchar_t *text)
{
    wchar_t now[256];
    GetWindowTextW(w, now, 256);
    if (wcscmp(now, text))
        SetWindowTextW(w, text);
}

// Keeps enabled states, notes, the preset and "Guardar" in step with the current values. Size
// controls need windowed mode. Vsync, scale and filtering need Vulkan and the custom profile,
// while latency and aspect need only Vulkan. Strength needs rumble.
void update_ui()
{
    int vulkan = is_value(row_renderer, "vulkan"), custom = is_value(row_profile, "custom");
    int windowed = is_value(row_window, "windowed");
    EnableWindow(g_s[row_width].ctl, windowed);
    EnableWindow(g_s[row_height].ctl, windowed);
    EnableWindow(g_sizes, windowed);
    EnableWindow(g_s[row_vsync].ctl, vulkan && custom);
    EnableWindow(g_s[row_scale].ctl, vulkan && custom);
    EnableWindow(g_s[row_aniso].ctl, vulkan && custom);
    EnableWindow(g_s[row_latency].ctl, vulkan);
    EnableWindow(g_s[row_aspect].ctl, vulkan);
    int rumble = SendMessageW(g_s[row_rumble].ctl, BM_GETCHECK, 0, 0) == BST_CHECKED;
    EnableWindow(g_s[row_strength].ctl, rumble);
    set_text(g_s[row_rumble].val, rumble ? L"S\u00ed" : L"No");
    // Labels and value statics are repainted so that sview_color can grey or restore them after
    // the enable changes above.
    for (const setting_row &r : g_s) {
        if (r.lbl)
            InvalidateRect(r.lbl, 0, TRUE);
        if (r.val)
            InvalidateRect(r.val, 0, TRUE);
    }

    wchar_t unread[128];
    // The unread note outranks the OpenGL note, which outranks the low-profile note.
    if (g_unread[0]) {
        unread_text(L"graphics.ini", unread, 128);
        set_text(g_gfxnote, unread);
    } else if (!vulkan)
        set_text(g_gfxnote, L"OpenGL ignora los ajustes en gris (son solo de Vulkan).");
    else if (!custom)
        set_text(g_gfxnote, L"El perfil Bajo fija por s\u00ed mismo la sincronizaci\u00f3n, la escala y el filtrado.");
    else
        set_text(g_gfxnote, L"Los ajustes gr\u00e1ficos se aplican la pr\u00f3xima vez que arranque el juego.");

    // Sizes of 1920 and 1080 match preset index 2, which selects combo entry 3. Any other pair
    // selects 0, "Personalizado".
    int w = edit_int(g_s[row_width].ctl), h = edit_int(g_s[row_height].ctl), preset = 0;
    for (int i = 0; i < 5; i++)
        if (w == k_sizes[i][0] && h == k_sizes[i][1])
            preset = i + 1;
    SendMessageW(g_sizes, CB_SETCURSEL, preset, 0);

    int changed = settings_changed();
    EnableWindow(g_save, changed);
    if (!g_proc)
        set_text(g_status, changed ? L"Cambios sin guardar (Jugar los guarda antes)." : L"");
}

static void preset_chosen()
{
    LRESULT s = SendMessageW(g_sizes, CB_GETCURSEL, 0, 0);
    // Setting the edit texts fires EN_CHANGE, which calls update_ui for each edit, and update_ui
    // then runs once more at the end.
    if (s >= 1 && s <= 5) {
        wchar_t t[16];
        _snwprintf(t, 16, L"%d", k_sizes[s - 1][0]);
        t[15] = 0;
        SetWindowTextW(g_s[row_width].ctl, t);
        _snwprintf(t, 16, L"%d", k_sizes[s - 1][1]);
        t[15] = 0;
        SetWindowTextW(g_s[row_height].ctl, t);
    }
    update_ui();
}

static void open_config()
{
    wchar_t dir[MAX_PATH];
    if (below_root(dir, rp_config))
        ShellExecuteW(g_main, L"open", dir, 0, 0, SW_SHOWNORMAL);
}

static void row_notified(int row, int code)
{
    if (!g_loading && (code == BN_CLICKED || code == CBN_SELCHANGE || code == EN_CHANGE))
        update_ui();
}

// The clickable "Sí"/"No" and the frame-time label toggle their check box.
static void label_clicked(int row, int code)
{
    // BM_CLICK behaves like a user click: the box toggles and its BN_CLICKED reaches
    // sview_command, which refreshes the view.
    if (code == STN_CLICKED && g_s[row].kind == kind_check)
        SendMessageW(g_s[row].ctl, BM_CLICK, 0, 0);
}

// Fixed ids: 200 is the preset combo, 201 to 210 the buttons, and 750 the HDR button. Ids from 100
// + row are row controls, and ids from 300 + row are clickable labels.
void sview_command(int id, int code, HWND ctl)
{
    switch (id) {
    case 200:
        if (code == CBN_SELCHANGE)
            preset_chosen();
        return;
    case 201: run_tool(L"--pad-map 1", L"Reasignar mando (jugador 1)"); return;
    case 202: run_tool(L"--pad-test", L"Probar mando"); return;
    case 203: save_all(); return;
    case 204: play(); return;
    case 206: open_config(); return;
    case 208: keys_window(); return;
    case 209: mods_window(); return;
    case 210: make_report(g_main); return;
    case 750: hdr_window(); return;
    }
    if (id >= 100 && id < 100 + row_count)
        row_notified(id - 100, code);
    else if (id >= 300 && id < 300 + row_count)
        label_clicked(id - 300, code);
}

void sview_hscroll(HWND bar)
{
    for (setting_row &r : g_s)
        if (r.kind == kind_slider && r.ctl == bar) {
            // Marking the slider as moved drops the shown loaded value and lets row_changed count
            // an inexact row.
            r.moved = 1;
            slider_label(&r);
        }
    update_ui();
}

// Only changes the colours that apply to ctl. Notes are muted, integer edits are grey on the field
// brush, and value statics are grey when their control is disabled, accent for sliders and
// otherwise unchanged. Labels of disabled controls are grey.
void sview_color(HWND ctl, COLORREF *fg, COLORREF *bg, HBRUSH *br)
{
    if (ctl == g_gfxnote || ctl == g_padnote) {
        *fg = col_muted;
        return;
    }
    for (const setting_row &r : g_s) {
        if (r.kind == kind_int && ctl == r.ctl) {
            *fg = col_grey;
            *bg = col_field;
            *br = g_brfield;
        } else if (ctl == r.val) {
            *fg = !IsWindowEnabled(r.ctl) ? col_grey : r.kind == kind_slider ? col_accent : *fg;
        } else if (ctl == r.lbl && !IsWindowEnabled(r.ctl)) {
            *fg = col_grey;
        }
    }
}
