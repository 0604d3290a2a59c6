/*
 * Converts key bindings between INI text, Windows virtual-key codes and the window's Spanish
 * labels, and reads the mouse settings. kparse splits a value at its first comma and reads each
 * part with kvk1. kvalue writes codes back through kname, whose names kvk1 reads back to the same
 * code. kmove keeps a nonzero code in only one cell of the 24 x 2 grid.
 */
#include "logic.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

const vk_name_row k_vkn[23] = {
    {0x01, "MOUSE1", L"Rat\u00f3n izquierdo"},
    {0x02, "MOUSE2", L"Rat\u00f3n derecho"},
    {0x04, "MOUSE3", L"Rat\u00f3n central"},
    {0x05, "MOUSE4", L"Rat\u00f3n 4"},
    {0x06, "MOUSE5", L"Rat\u00f3n 5"},
    {0x25, "LEFT", L"Flecha izquierda"},
    {0x26, "UP", L"Flecha arriba"},
    {0x27, "RIGHT", L"Flecha derecha"},
    {0x28, "DOWN", L"Flecha abajo"},
    {0x0D, "ENTER", L"Intro"},
    {0x08, "BACKSPACE", L"Retroceso"},
    {0x20, "SPACE", L"Espacio"},
    {0x09, "TAB", L"Tab"},
    {0x1B, "ESC", L"Esc"},
    {0x10, "SHIFT", L"May\u00fas"},
    {0x11, "CTRL", L"Ctrl"},
    {0x12, "ALT", L"Alt"},
    {0xA0, "LSHIFT", L"May\u00fas izq."},
    {0xA1, "RSHIFT", L"May\u00fas der."},
    {0xA2, "LCTRL", L"Ctrl izq."},
    {0xA3, "RCTRL", L"Ctrl der."},
    {0xA4, "LALT", L"Alt izq."},
    {0xA5, "RALT", L"Alt der."},
};

// Rows 0 to 11 fill the window's left column, 12 to 23 its right one.
const key_row k_krow[24] = {
    {"LSTICK_UP", L"Avanzar", "W"},
    {"LSTICK_DOWN", L"Retroceder", "S"},
    {"LSTICK_LEFT", L"Mover a la izquierda", "A"},
    {"LSTICK_RIGHT", L"Mover a la derecha", "D"},
    {"X", L"Pu\u00f1etazo  (X)", "MOUSE1"},
    {"A", L"Patada  (A)", "MOUSE2, ENTER"},
    {"B", L"Saltar  (B)", "SPACE, BACKSPACE"},
    {"Y", L"Disparar  (Y)", "E, MOUSE3"},
    {"ZR", L"Esquivar  (ZR)", "LSHIFT"},
    {"ZL", L"Fijar objetivo  (ZL)", "LALT"},
    {"L", L"Tessik Climax  (L)", "Q"},
    {"R", L"Bot\u00f3n R", "F"},
    {"RSTICK_UP", L"C\u00e1mara arriba", "UP"},
    {"RSTICK_DOWN", L"C\u00e1mara abajo", "DOWN"},
    {"RSTICK_LEFT", L"C\u00e1mara a la izquierda", "LEFT"},
    {"RSTICK_RIGHT", L"C\u00e1mara a la derecha", "RIGHT"},
    {"STICK_R", L"Centrar c\u00e1mara  (stick R)", "R"},
    {"STICK_L", L"Pulsar stick izquierdo", "C"},
    {"PLUS", L"Pausa  (+)", "ESC"},
    {"MINUS", L"Menos  (-)", "TAB"},
    {"UP", L"Cruceta arriba", "1"},
    {"RIGHT", L"Cruceta derecha", "2"},
    {"DOWN", L"Cruceta abajo", "3"},
    {"LEFT", L"Cruceta izquierda", "4"},
};

static int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// The loop stops at the first difference or at the end of a. The final test then also requires b
// to end there, so "SHIFT" does not match "SHIFTX".
static int same_nocase(const char *a, const char *b)
{
    while (*a && lower((unsigned char)*a) == lower((unsigned char)*b))
        a++, b++;
    return lower((unsigned char)*a) == lower((unsigned char)*b);
}

static const vk_name_row *named(unsigned code)
{
    for (const vk_name_row &r : k_vkn)
        if (r.vk == code)
            return &r;
    return 0;
}

unsigned kvk1(const char *name)
{
    // Leading blanks are skipped and at most 23 bytes are copied; trailing blanks and CR are then
    // trimmed.
    while (*name == ' ' || *name == '\t')
        name++;
    char s[24];
    size_t n = 0;
    while (n < 23 && name[n])
        s[n] = name[n], n++;
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r'))
        n--;
    s[n] = 0;

    if (n == 0 || same_nocase(s, "none"))
        return 0;
    // A single byte: lowercase letters are raised to their virtual-key code, which for A to Z and
    // 0 to 9 is the ASCII code, so "w" gives 0x57. Any other byte is returned as its value.
    if (n == 1)
        return s[0] >= 'a' && s[0] <= 'z' ? (unsigned)(s[0] - 32) : (unsigned char)s[0];
    for (const vk_name_row &r : k_vkn)
        if (same_nocase(s, r.name))
            return r.vk;
    // atoi reads the digits after F, so "F5" gives 0x74. "F13" matches nothing later and gives 0.
    if (s[0] == 'F' || s[0] == 'f') {
        int f = atoi(s + 1);
        if (f >= 1 && f <= 12)
            return 0x70 + f - 1;
    }
    // Only the digit at s[3] is read: "num7" gives 0x67.
    if (n >= 4 && lower(s[0]) == 'n' && lower(s[1]) == 'u' && lower(s[2]) == 'm' && s[3] >= '0' && s[3] <= '9')
        return 0x60 + (s[3] - '0');
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Read wide and capped so every code a file can hold reads the same on every
        // platform and comes back from its own name.
        unsigned long long v = strtoull(s, 0, 16);
        return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (unsigned)v;
    }
    return 0;
}

void kname(unsigned code, char *out)
{
    // Code 0 is tested before the table result. A code matching nothing prints as hex with at
    // least two digits, so 0x7 becomes "0x07", which kvk1 reads back.
    const vk_name_row *r = named(code);
    if (code == 0)
        snprintf(out, 16, "none");
    else if (r)
        snprintf(out, 16, "%s", r->name);
    else if ((code >= 0x41 && code <= 0x5A) || (code >= 0x30 && code <= 0x39))
        snprintf(out, 16, "%c", (char)code);
    else if (code >= 0x70 && code <= 0x7B)
        snprintf(out, 16, "F%u", code - 0x70 + 1);
    else if (code >= 0x60 && code <= 0x69)
        snprintf(out, 16, "NUM%u", code - 0x60);
    else
        snprintf(out, 16, "0x%02X", code);
}

static void widen(const char *s, wchar_t *out, size_t size)
{
    size_t i = 0;
    for (; s[i] && i + 1 < size; i++)
        out[i] = (unsigned char)s[i];
    out[i] = 0;
}

void kshow(unsigned code, wchar_t *out)
{
    const vk_name_row *r = named(code);
    if (code == 0) {
        widen("-", out, 48);
    } else if (r) {
        wcsncpy(out, r->text, 47);
        out[47] = 0;
    } else if (code >= 0x60 && code <= 0x69) {
        char s[8];
        snprintf(s, sizeof s, "Num %u", code - 0x60);
        widen(s, out, 48);
    } else {
        char s[16];
        kname(code, s);
        widen(s, out, 48);
    }
}

void kparse(const char *value, unsigned codes[2])
{
    // Only the first comma splits. In "A, B, C" the second part " B, C" is no single name, so kvk1
    // gives 0 for it.
    const char *comma = strchr(value, ',');
    if (!comma) {
        codes[0] = kvk1(value);
        codes[1] = 0;
        return;
    }
    char first[64];
    size_t n = (size_t)(comma - value);
    if (n > sizeof first - 1)
        n = sizeof first - 1;
    memcpy(first, value, n);
    first[n] = 0;
    codes[0] = kvk1(first);
    codes[1] = kvk1(comma + 1);
}

void kvalue(const unsigned codes[2], char *out)
{
    char a[16], b[16];
    kname(codes[0], a);
    // A second code of 0 is left out, so {0x57, 0} writes "W" while {0, 0x51} writes "none, Q".
    if (codes[1] == 0) {
        snprintf(out, 64, "%s", a);
        return;
    }
    kname(codes[1], b);
    snprintf(out, 64, "%s, %s", a, b);
}

int kmove(unsigned kv[24][2], int slot, unsigned code)
{
    int from = -1;
    // Code 0 is never taken from other slots, so any number of them may be empty. The scan covers
    // every cell, so from ends as the last row holding the code. Slot 9 is row 4, column 1, and is
    // skipped.
    if (code != 0)
        for (int r = 0; r < 24; r++)
            for (int c = 0; c < 2; c++)
                if (2 * r + c != slot && kv[r][c] == code) {
                    kv[r][c] = 0;
                    from = r;
                }
    kv[slot / 2][slot % 2] = code;
    return from;
}

int kcam_on(const char *value)
{
    return !(same_nocase(value, "off") || same_nocase(value, "no") || !strcmp(value, "0"));
}

int kinv_on(const char *value)
{
    return same_nocase(value, "on") || same_nocase(value, "yes") || !strcmp(value, "1");
}

int ksens_tenths(const char *value)
{
    // !(v > 0) also catches NaN, so zero, negatives and unreadable text all read as 1.0.
    double v = atof(value);
    if (!(v > 0))
        return 10;
    // Rounds to the nearest tenth: "1.5" gives 15 and "0.26" gives 3.
    double t = floor(v * 10 + 0.5);
    // Beyond any int: the largest reading, still above the trackbar's end, so the next
    // save writes what the window showed, as for any value above 5.0.
    return t < 2147483647.0 ? (int)t : 2147483647;
}

void ksens_text(int tenths, char *out)
{
    snprintf(out, 16, "%.1f", tenths / 10.0);
}
