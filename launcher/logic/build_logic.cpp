/*
 * Turns the build's console output into what the launcher shows. Step lines of the form "[n/10]
 * ..." become step states. The states, plus the compile's own "[done/total]" count, become a
 * weighted position from 0 to 1000, and elapsed milliseconds become the clock and closing texts.
 * It also checks the dump folder the user names: dump_trim cleans a pasted path, dump_verdict
 * picks one of the k_dump_text messages by probing paths through a caller-supplied kind function,
 * and dump_decode reads the "dump" value back out of a JSON text.
 */
#include "logic.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// The weights listed here sum to 269, and the compile alone is 240 of them. Example: with steps 1
// to 6 done (18) and the compile at 500 per mille (120), the sum is 138. If weight_total is this
// table's sum, progress_pos gives 138 * 1000 / 269 = 513.
const int k_step_weight[step_count] = {1, 2, 1, 1, 2, 11, 240, 1, 8, 2};

const wchar_t *const k_step_name[step_count] = {
    L"Comprobar las herramientas incluidas",
    L"Comprobar tu volcado",
    L"Convertir los archivos del programa",
    L"Aplicar tus mods de c\u00f3digo (si hay)",
    L"Generar tablas",
    L"Traducir el c\u00f3digo del juego",
    L"Compilarlo (el paso m\u00e1s largo)",
    L"Crear el icono",
    L"Enlazar el juego y el launcher",
    L"Autoprueba",
};

// Indexed by the dump_verdict result; the entries line up with its returns in order: none,
// missing, exefs, romfs, nomain, noromfs, good.
const wchar_t *const k_dump_text[dump_good + 1] = {
    L"Arrastra a esta ventana la carpeta que contiene exefs\\ y romfs\\, o el\u00edgela con Examinar.",
    L"Esta carpeta no existe.",
    L"Esta es la propia carpeta exefs: elige la de arriba, la que contiene exefs\\ y romfs\\.",
    L"Esta es la propia carpeta romfs: elige la de arriba, la que contiene exefs\\ y romfs\\.",
    L"No hay exefs\\main aqu\u00ed: elige la carpeta que contiene exefs\\ y romfs\\.",
    L"No hay carpeta romfs\\ aqu\u00ed: el volcado necesita exefs\\ y romfs\\.",
    L"\u2713  exefs\\ y romfs\\ encontrados. Pulsa Compilar: antes se comprueba la versi\u00f3n exacta del juego.",
};

// Step 7, the compile, also counts while it runs: its per mille of its weight.
enum { compile_step = 6 };

// Example: "[3/10] ...: ok" gives n = 3 and done. ": FAILED" is tested first and wins over the
// other markers. A line with none of the markers still returns 1, with state -1. Any total other
// than step_count rejects the line.
int step_parse(const wchar_t *line, int *n, int *state)
{
    if (line[0] != L'[')
        return 0;
    wchar_t *end;
    long step = wcstol(line + 1, &end, 10);
    if (*end != L'/')
        return 0;
    long total = wcstol(end + 1, &end, 10);
    if (*end != L']' || total != step_count || step < 1 || step > step_count)
        return 0;
    *n = (int)step;
    if (wcsstr(end, L": FAILED"))
        *state = step_failed;
    else if (wcsstr(end, L": ok"))
        *state = step_done;
    else if (wcsstr(end, L" ..."))
        *state = step_running;
    else
        *state = -1;
    return 1;
}

// The returned bit mask names the labels to redraw, and bit n - 1 is always set. A step that
// starts running marks every earlier pending step as done, so skipped steps or missed lines do not
// stay pending.
unsigned step_apply(int *states, int n, int state)
{
    unsigned shown = 1u << (n - 1);
    if (state == step_running)
        for (int i = 0; i < n - 1; i++)
            if (states[i] == step_pending) {
                states[i] = step_done;
                shown |= 1u << i;
            }
    states[n - 1] = state;
    return shown;
}

int progress_pos(const int *states, int compile)
{
    long long sum = 0;
    for (int i = 0; i < step_count; i++)
        if (states[i] == step_done)
            sum += k_step_weight[i];
    // The compile's partial weight counts only while it runs; once it is done, its full weight is
    // already in the sum.
    if (states[compile_step] == step_running)
        sum += (long long)compile * k_step_weight[compile_step] / 1000;
    long long pos = sum * 1000 / weight_total;
    // The clamp keeps a negative per mille from compile_permille from pushing the position below
    // 0.
    return pos < 0 ? 0 : pos > 1000 ? 1000 : (int)pos;
}

void step_label(wchar_t *out, int i, int state)
{
    // Indexed by the step state, so out must hold 96 wide characters.
    static const wchar_t *const glyph[4] = {L"\u25cb", L"\u25b6", L"\u2713", L"\u2717"};
    swprintf(out, 96, L"%ls   %ls", glyph[state], k_step_name[i]);
}

int dump_trim(const wchar_t *text, wchar_t *out)
{
    while (*text == L' ' || *text == L'"')
        text++;
    size_t n = wcslen(text);
    // Trailing spaces, quotes and backslashes are cut only while more than 3 characters remain, so
    // "C:\" keeps its backslash, while "\"D:\\dump\\\" " becomes D:\dump.
    if (n >= 4)
        while (n > 3 && (text[n - 1] == L' ' || text[n - 1] == L'"' || text[n - 1] == L'\\'))
            n--;
    if (n > dump_cap - 1) {
        out[0] = 0;
        return 0;
    }
    wmemcpy(out, text, n);
    out[n] = 0;
    return 1;
}

// kind is read as negative when nothing is there, 1 for a folder, and other non-negative values
// for anything else. The exefs and romfs folders themselves are recognised before looking inside,
// so choosing the inner folder gets its own message.
int dump_verdict(const wchar_t *dump, int (*kind)(const wchar_t *path))
{
    if (!*dump)
        return dump_none;
    if (kind(dump) != 1)
        return dump_missing;
    wchar_t p[dump_path_cap];
    swprintf(p, dump_path_cap, L"%ls\\main.npdm", dump);
    if (kind(p) >= 0)
        return dump_exefs;
    swprintf(p, dump_path_cap, L"%ls\\data000.cpk", dump);
    if (kind(p) >= 0)
        return dump_romfs;
    swprintf(p, dump_path_cap, L"%ls\\exefs\\main", dump);
    if (kind(p) < 0)
        return dump_nomain;
    swprintf(p, dump_path_cap, L"%ls\\romfs", dump);
    if (kind(p) != 1)
        return dump_noromfs;
    return dump_good;
}

int dump_decode(const char *json, wchar_t *out)
{
    const char *p = strstr(json, "\"dump\": \"");
    if (!p)
        return 0;
    // Skips the 9 characters of "dump": " to reach the value.
    p += 9;
    wchar_t v[dump_cap];
    size_t o = 0;
    while (*p && *p != '"') {
        wchar_t unit;
        if (*p != '\\') {
            unit = (unsigned char)*p++;
        } else if (p[1] == 'u' && p[2] && p[3] && p[4] && p[5]) {
            char hex[5] = {p[2], p[3], p[4], p[5], 0};
            unit = (wchar_t)(strtol(hex, 0, 16) & 0xFFFF);
            if (!unit)
                break;
            p += 6;
        } else if (p[1] == 'u') {
            p++;  // a cut-off escape: its letters are taken as they stand
            continue;
        } else if (p[1]) {
            unit = (unsigned char)p[1];
            p += 2;
        } else {
            unit = L'\\';
            p++;
        }
        // A value longer than the field takes is not offered cut: it would name another folder.
        if (o == dump_cap - 1)
            return 0;
        v[o++] = unit;
    }
    // The value is built in v so that out stays untouched when it is too long.
    v[o] = 0;
    wmemcpy(out, v, o + 1);
    return 1;
}

int compile_permille(const char *tail, int *permille)
{
    const char *last = 0;
    // Only the last "[" that follows a newline counts, so a count on the tail's first line is
    // ignored. Example: "\n[37/120" gives 37 * 1000 / 120 = 308.
    for (const char *p = strstr(tail, "\n["); p; p = strstr(p + 1, "\n["))
        last = p;
    int done, total;
    if (!last || sscanf(last + 1, "[%d/%d", &done, &total) != 2 || total <= 0 || done > total)
        return 0;
    long long v = (long long)done * 1000 / total;
    *permille = v < INT_MIN ? INT_MIN : (int)v;  // only a negative count can leave the int range
    return 1;
}

void clock_text(wchar_t *out, size_t cap, uint32_t elapsed, int compiling, int permille)
{
    // elapsed is in milliseconds: 125000 gives 2:05. The percent shown is the per mille divided by
    // 10, so 308 shows as 30 %.
    unsigned long min = elapsed / 60000, sec = elapsed / 1000 % 60;
    if (compiling)
        swprintf(out, cap, L"Compilando... %lu:%02lu   (compilando: %d %%)", min, sec, permille / 10);
    else
        swprintf(out, cap, L"Compilando... %lu:%02lu", min, sec);
}

void done_text(wchar_t *out, size_t cap, uint32_t elapsed, int ok)
{
    unsigned long min = elapsed / 60000, sec = elapsed / 1000 % 60;
    if (ok)
        swprintf(out, cap, L"Compilado en %lu min %02lu s. Listo: pulsa Jugar.", min, sec);
    else
        swprintf(out, cap,
                 L"La compilaci\u00f3n se detuvo tras %lu min %02lu s: el registro dice por qu\u00e9. "
                 L"Corr\u00edgelo y pulsa Compilar otra vez (los pasos terminados se conservan).",
                 min, sec);
}
