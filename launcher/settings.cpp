// Settings model: the eighteen rows of the settings view, moved between the two INI files and
// the row controls. Only what the user changed since the last load is ever written, so a
// stored text that the controls cannot show stays in the file until that very setting changes.
#include "tarnwick.h"

#include <stdio.h>
#include <string.h>

// Indexed by a row's file: 0 for graphics.ini and 1 for controllers.ini. Holds what ini_load
// returned during the last load_all.
int g_exists[2];
// The doc's keep flag from the last load. While it is set, that file's note shows unread_text
// instead of its usual text, and sview_create does not report the file as missing.
int g_unread[2];
// count_devover's count for controllers.ini. When it is positive, the controller note says that
// many device sections override these settings.
int g_devover;
// True while load_all fills the controls. row_notified ignores the notifications this filling
// sends, and update_ui then runs once at the end.
bool g_loading;

// Each entry pairs the value written to the INI with the text shown in the combo. The array order
// is the combo index, which load_row and current use in both directions.
static const setting_opt o_renderer[] = {{"vulkan", L"Vulkan (recomendado)"},
                                         {"opengl", L"OpenGL (antiguo, solo NVIDIA)"}};
static const setting_opt o_profile[] = {{"custom", L"Personalizado (los ajustes de abajo)"},
                                        {"low", L"Bajo (GPU d\u00e9bil o integrada)"}};
static const setting_opt o_window[] = {{"windowed", L"Ventana"},
                                       {"borderless", L"Ventana sin bordes"},
                                       {"fullscreen", L"Pantalla completa (sin bordes)"}};
static const setting_opt o_vsync[] = {{"auto", L"Autom\u00e1tico (seg\u00fan la frecuencia)"},
                                      {"display", L"Frecuencia pantalla (60/120/240 Hz)"},
                                      {"clock", L"Reloj del programa (60 Hz)"},
                                      {"off", L"Desactivada (cortes, m\u00ednima latencia)"},
                                      {"on", L"FIFO de la swapchain (no recomendado)"},
                                      {"mailbox", L"Mailbox"}};
static const setting_opt o_latency[] = {{"normal", L"Normal"}, {"low", L"Baja"},
                                        {"lowest", L"M\u00ednima (puede haber tirones)"}};
static const setting_opt o_aniso[] = {{"game", L"Valor del juego"}, {"2", L"2x"}, {"4", L"4x"}, {"8", L"8x"},
                                      {"16", L"16x"}};
static const setting_opt o_aspect[] = {{"keep", L"Mantener 16:9 (barras negras)"},
                                       {"stretch", L"Estirar a la ventana"}};
static const setting_opt o_layout[] = {{"auto", L"Autom\u00e1tico"},
                                       {"positional", L"Por posici\u00f3n (Switch)"},
                                       {"labels", L"Por letra impresa"}};
static const setting_opt o_prompts[] = {{"auto", L"Auto (seg\u00fan mando)"}, {"switch", L"Switch"},
                                        {"playstation", L"PlayStation"}, {"xbox", L"Xbox"}};
static const setting_opt o_input[] = {{"both", L"Mando y teclado"},
                                      {"keyboard", L"Solo teclado y rat\u00f3n"},
                                      {"controller", L"Solo mando"}};

// The free mod that draws PlayStation and Xbox buttons, named in the button_prompts tooltip. Its author
// and page are named the way its readers find it, without an address that could go stale.
#define PROMPTS_MOD_AUTHOR L"su autor"
#define PROMPTS_MOD_PAGE L"en su p\u00e1gina de los sitios de mods"

// These fill a setting_row's kind-specific fields in declaration order: kind, options, option
// count, fallback index, slider min, max and step, then integer min and max. Fields that a kind
// does not use are zero.
#define COMBO(o, fallback) kind_combo, o, (int)(sizeof o / sizeof o[0]), fallback, 0, 0, 0, 0, 0
#define SLIDER(lo, hi, st) kind_slider, 0, 0, 0, lo, hi, st, 0, 0
#define INTEGER(lo, hi) kind_int, 0, 0, 0, 0, 0, 0, lo, hi
#define CHECK kind_check, 0, 0, 0, 0, 0, 0, 0, 0

// Other code names entries by position through the row_ indices (row_width, row_scale and others),
// so this order must match them. Each row holds its file index, key, kind fields, the default text
// used when the key is absent, its label and its tooltip. height has no label because mk_sizes
// draws an "x" in its place.
setting_row g_s[row_count] = {
    {0, "renderer", COMBO(o_renderer, 0), "vulkan", L"Renderizador",
     L"Vulkan es el predeterminado. OpenGL es el primer renderizador, que se conserva de reserva (solo NVIDIA)."},
    {0, "profile", COMBO(o_profile, 0), "custom", L"Perfil",
     L"Bajo: escala de resoluci\u00f3n 0,5, filtrado del juego y reloj del programa como sincronizaci\u00f3n; "
     L"esos tres ajustes dejan de usarse."},
    {0, "window", COMBO(o_window, 0), "windowed", L"Modo de ventana",
     L"Sin bordes y pantalla completa cubren el monitor donde est\u00e1 la ventana (el escritorio conserva su "
     L"resoluci\u00f3n)."},
    {0, "width", INTEGER(320, 16384), "1280", L"Tama\u00f1o de ventana", 0},
    {0, "height", INTEGER(180, 16384), "720", 0, 0},
    {0, "vsync", COMBO(o_vsync, 2), "auto", L"Sincr. vertical",
     L"Autom\u00e1tico: \u00abpantalla\u00bb en un monitor de 60, 120 o 240 Hz (el reloj del programa mientras la "
     L"frecuencia var\u00eda: G-Sync / FreeSync); si no, el reloj propio de 60 Hz. Desactivada: permite cortes, "
     L"m\u00ednima latencia."},
    {0, "latency", COMBO(o_latency, 0), "normal", L"Latencia de entrada",
     L"Baja: el mando se lee 2-5 ms m\u00e1s tarde, m\u00e1s cerca de la pantalla. M\u00ednima: unos 4 ms menos, "
     L"pero los fotogramas dejan de durar lo mismo."},
    {0, "resolution_scale", SLIDER(0.5, 3.0, 0.05), "1.0", L"Escala de resoluci\u00f3n",
     L"Resoluci\u00f3n interna. 1,0 = los 1280x720 del juego; 1,5 = 1920x1080; 2,0 = 2560x1440 (bordes m\u00e1s "
     L"n\u00edtidos)."},
    {0, "anisotropic_filtering", COMBO(o_aniso, 0), "game", L"Filtrado anisotr\u00f3pico",
     L"Texturas m\u00e1s n\u00edtidas en \u00e1ngulos rasantes; cuesta poco en cualquier GPU."},
    {0, "aspect", COMBO(o_aspect, 0), "keep", L"Relaci\u00f3n de aspecto",
     L"La imagen del juego es 16:9. Mantener: en una ventana m\u00e1s ancha o m\u00e1s alta (un monitor "
     L"panor\u00e1mico en modo sin bordes o pantalla completa) conserva su forma, con barras negras. Estirar: llena "
     L"la ventana."},
    {0, "frame_time_overlay", CHECK, "off", L"Mostrar el tiempo de fotograma en el t\u00edtulo de la ventana", 0},
    {0, "frame_rate", SLIDER(60, 120, 1), "60", L"FPS (beta)",
     L"60: el juego tal como se hizo. Por encima de 60 (experimental): el juego va hasta esos fotogramas por "
     L"segundo a su velocidad normal. Sus temporizadores principales se convierten; algunos efectos, men\u00fas y "
     L"pruebas de machacar botones pueden ir m\u00e1s r\u00e1pido, y las cinem\u00e1ticas van en tiempo real."},
    {1, "layout", COMBO(o_layout, 1), "auto", L"Botones",
     L"Por posici\u00f3n: el bot\u00f3n derecho es A, el inferior B, el superior X y el izquierdo Y (como en una "
     L"Switch). Por letra impresa: la A de un mando Xbox es A. Autom\u00e1tico: por letra en mandos de GameCube, "
     L"por posici\u00f3n en el resto."},
    {1, "button_prompts", COMBO(o_prompts, 0), "auto", L"Iconos",
     L"Qu\u00e9 dibujos de botones muestra el juego. PlayStation y Xbox necesitan el mod gratuito "
     L"\"Controller Prompts Replacement (DS4/XBOX)\" de " PROMPTS_MOD_AUTHOR L" (" PROMPTS_MOD_PAGE
     L", versi\u00f3n Switch): pon sus carpetas DS4Prompts / XBOXPrompts en la carpeta de mods. Autom\u00e1tico: "
     L"seg\u00fan el mando del jugador 1 al arrancar el juego."},
    {1, "deadzone", SLIDER(0, 0.5, 0.01), "0.10", L"Zona muerta",
     L"Parte del recorrido del stick alrededor del centro que cuenta como sin movimiento."},
    {1, "rumble", CHECK, "on", L"Vibraci\u00f3n", 0},
    {1, "rumble_strength", SLIDER(0, 2.0, 0.05), "1.0", L"Fuerza", 0},
    {1, "input", COMBO(o_input, 0), "both", L"Entrada",
     L"Limita el juego a un tipo de entrada. Solo teclado y rat\u00f3n: se ignoran los mandos (sin botones ni "
     L"vibraci\u00f3n). Solo mando: se ignoran el teclado y el rat\u00f3n (desde el pr\u00f3ximo arranque; la "
     L"parte del mando se aplica al instante)."},
};

static const char *const k_section[2] = {0, "general"};  // graphics keys live anywhere in their file

static int row_last(const setting_row *r)
{
    // Gives the highest trackbar position; positions run from 0 to this value.
    return slider_last(r->min, r->max, r->step);
}

static double row_value(const setting_row *r, int pos)
{
    // Maps a trackbar position to its value. For resolution_scale (min 0.5, step 0.05), position
    // 10 gives 0.5 + 10 * 0.05 = 1.0.
    return r->min + pos * r->step;
}

// Reads at most 31 characters, replaces non-ASCII characters with '?', and returns int_lead of the
// result. "1920" gives 1920.
int edit_int(HWND edit)
{
    wchar_t w[32];
    GetWindowTextW(edit, w, 32);
    char a[32];
    int i = 0;
    for (; w[i]; i++)
        a[i] = w[i] < 128 ? (char)w[i] : '?';
    a[i] = 0;
    return int_lead(a);
}

static void set_saved(setting_row *r, const char *text)
{
    snprintf(r->saved, sizeof r->saved, "%s", text);
}

// Shows a stored text in the row's control and records the baseline that row_changed compares
// against. A combo saves the option's own value rather than the raw text, so a text that opt_pick
// maps onto an option is not treated as a change.
static void load_row(setting_row *r, const char *text)
{
    switch (r->kind) {
    case kind_combo: {
        int i = opt_pick(r->key, r->opts, r->nopts, r->fallback, text);
        SendMessageW(r->ctl, CB_SETCURSEL, i, 0);
        set_saved(r, r->opts[i].value);
        break;
    }
    case kind_int: {
        int v = int_lead(text);
        // An out-of-range number falls back to the default. A width of "99999" is above 16384, so
        // it becomes 1280.
        if (v < r->imin || v > r->imax)
            v = int_lead(r->def);
        char a[16];
        snprintf(a, sizeof a, "%d", v);
        wchar_t w[16];
        _snwprintf(w, 16, L"%d", v);
        w[15] = 0;
        SetWindowTextW(r->ctl, w);
        set_saved(r, a);
        break;
    }
    case kind_slider: {
        double v = num_lead(text);
        // A non-positive scale, or NaN, is taken as 1.0.
        if (r == &g_s[row_scale] && !(v > 0))
            v = 1.0;
        int p = slider_pos(v, r->min, r->step, row_last(r));
        double d = row_value(r, p) - v;
        r->loaded = v;
        r->spos = p;
        // Flags a text that lies off the slider grid. For example, if "1.23" lands on position 15
        // (1.25 on the scale row), d is 0.02, so the label keeps showing 1.23 and row_changed
        // ignores it until the thumb is moved.
        r->inexact = d > 0.000001 || d < -0.000001;
        r->moved = 0;
        SendMessageW(r->ctl, TBM_SETPOS, TRUE, p);
        slider_label(r);
        break;
    }
    case kind_check: {
        int on = check_on(r->key, text);
        SendMessageW(r->ctl, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        set_saved(r, on ? "on" : "off");
        break;
    }
    }
}

// Reads both files and fills every row from its file, or from its default when the key is missing.
// It then sets the controller note and refreshes the view. save_all calls it again so that each
// row's baseline matches what was written.
void load_all()
{
    g_loading = true;
    ini_doc doc[2];
    for (int f = 0; f < 2; f++) {
        g_exists[f] = ini_load(&doc[f], g_ini[f]);
        g_unread[f] = doc[f].keep;
    }
    for (setting_row &r : g_s) {
        char text[128];
        if (!ini_get(&doc[r.file], k_section[r.file], r.key, r.file, text, sizeof text))
            snprintf(text, sizeof text, "%s", r.def);
        load_row(&r, text);
    }
    // Counted before the docs are freed at the end of this function.
    g_devover = count_devover(&doc[1]);
    wchar_t note[256];
    if (g_unread[1])
        unread_text(L"controllers.ini", note, 256);
    else if (g_devover > 0)
        _snwprintf(note, 256,
                   L"%d secci\u00f3n(es) de mando de controllers.ini fijan su propio valor de alguno de estos "
                   L"ajustes; ese valor manda para ese mando.",
                   g_devover);
    else
        _snwprintf(note, 256, L"Los ajustes del mando se aplican al instante, tambi\u00e9n con el juego en marcha.");
    // _snwprintf leaves the buffer unterminated when the text fills it, so the last slot is forced
    // to 0 on every branch.
    note[255] = 0;
    SetWindowTextW(g_padnote, note);
    ini_free(&doc[0]);
    ini_free(&doc[1]);
    g_loading = false;
    update_ui();
}

// Writes the control's current value into out as INI text. Sliders go through slider_ini using the
// value at the trackbar position.
void current(const setting_row *row, char out[64])
{
    switch (row->kind) {
    case kind_combo: {
        LRESULT i = SendMessageW(row->ctl, CB_GETCURSEL, 0, 0);
        // With no selection (CB_GETCURSEL returns -1) or an out-of-range index, the first option
        // is used.
        if (i < 0 || i >= row->nopts)
            i = 0;
        snprintf(out, 64, "%s", row->opts[i].value);
        break;
    }
    case kind_int:
        snprintf(out, 64, "%d", edit_int(row->ctl));
        break;
    case kind_check:
        snprintf(out, 64, "%s", SendMessageW(row->ctl, BM_GETCHECK, 0, 0) == BST_CHECKED ? "on" : "off");
        break;
    default:
        slider_ini(row->key, row_value(row, (int)SendMessageW(row->ctl, TBM_GETPOS, 0, 0)), out);
        break;
    }
}

void slider_label(setting_row *row)
{
    // An inexact load that has not been moved keeps showing the stored value instead of the
    // nearest grid value.
    double v = row->inexact && !row->moved ? row->loaded
                                           : row_value(row, (int)SendMessageW(row->ctl, TBM_GETPOS, 0, 0));
    wchar_t text[96];
    slider_text(row->key, v, text, 96);
    SetWindowTextW(row->val, text);
}

int row_changed(const setting_row *row)
{
    // Sliders compare trackbar positions, not text, because an off-grid stored value would never
    // equal its formatted grid value. Once an inexact slider has been moved, it counts as changed
    // even if it is back at its loaded position, so the grid value then replaces the stored one.
    if (row->kind == kind_slider)
        return (int)SendMessageW(row->ctl, TBM_GETPOS, 0, 0) != row->spos || (row->inexact && row->moved);
    char now[64];
    current(row, now);
    return strcmp(now, row->saved) != 0;
}

int settings_changed()
{
    for (const setting_row &r : g_s)
        if (row_changed(&r))
            return 1;
    return 0;
}

// A changed size outside its limits is refused before anything is written.
static int size_ok(setting_row *r, const wchar_t *what)
{
    // An unchanged size is already in range, because load_row replaces out-of-range values with
    // the default.
    if (!row_changed(r))
        return 1;
    int v = edit_int(r->ctl);
    if (v >= r->imin && v <= r->imax)
        return 1;
    wchar_t text[128];
    _snwprintf(text, 128, L"El %ls de la ventana debe estar entre %d y %d.", what, r->imin, r->imax);
    text[127] = 0;
    MessageBoxW(g_main, text, TITLE_MSG, MB_OK | MB_ICONWARNING);
    // Focus moves to the offending edit, and save_all stops before either file is touched.
    SetFocus(r->ctl);
    return 0;
}

// Writes the changed rows of one file, read afresh; -1 when the file could not be replaced.
static int save_file(int f)
{
    int any = 0;
    for (const setting_row &r : g_s)
        any |= r.file == f && row_changed(&r);
    if (!any)
        return 0;
    ini_doc doc;
    // The file is reloaded from disk, so anything in it other than the changed keys is written
    // back as it is now.
    ini_load(&doc, g_ini[f]);
    // The keep flag is passed on to save_failed for its message.
    int unread = doc.keep;
    int n = 0;
    for (const setting_row &r : g_s) {
        if (r.file != f || !row_changed(&r))
            continue;
        char text[64];
        current(&r, text);
        ini_set(&doc, k_section[f], r.key, f, text);
        n++;
    }
    int ok = ini_save(&doc, g_ini[f]);
    ini_free(&doc);
    if (ok)
        return n;
    save_failed(g_main, g_ini[f], unread);
    return -1;
}

// Checks both sizes, then writes graphics.ini before controllers.ini. It returns 0 at the first
// failure, so graphics.ini may already be written when controllers.ini fails. It returns 1
// otherwise, even when no row had changed.
int save_all()
{
    if (!size_ok(&g_s[row_width], L"ancho") || !size_ok(&g_s[row_height], L"alto"))
        return 0;
    int n[2];
    for (int f = 0; f < 2; f++)
        if ((n[f] = save_file(f)) < 0)
            return 0;
    // Reloading resets every baseline, so "Guardar" becomes disabled and sliders lose their moved
    // and inexact state.
    load_all();
    // The status line is left alone while g_proc is set.
    if (n[0] + n[1] > 0 && !g_proc) {
        wchar_t s[128];
        _snwprintf(s, 128, L"Guardado: %d ajuste(s) gr\u00e1ficos y %d de mando.", n[0], n[1]);
        s[127] = 0;
        SetWindowTextW(g_status, s);
    }
    return 1;
}
