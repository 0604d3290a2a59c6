/*
 * Turns the HDR window's stored text into combo indices and checked numbers, and finds the game's
 * latest hdr status line in a log. Mode names match k_hmode with ASCII case ignored; numbers come
 * from leading digits only.
 */
#include "logic.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

const char *const k_hmode[4] = {"off", "auto", "hdr10", "scrgb"};

static int same_nocase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        int x = (unsigned char)*a, y = (unsigned char)*b;
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return 0;
    }
    return *a == *b;
}

int hdr_mode(const char *value)
{
    // The search starts at 1, so "off" and any unknown text both give 0.
    for (int i = 1; i < 4; i++)
        if (same_nocase(value, k_hmode[i]))
            return i;
    return 0;
}

int hdr_num(const char *text)
{
    long long v = 0;
    // No sign or blank is accepted; "99999999999" stops at INT_MAX as soon as the sum passes it.
    for (; *text >= '0' && *text <= '9'; text++)
        if ((v = v * 10 + (*text - '0')) > INT_MAX)
            return INT_MAX;
    return (int)v;
}

int hdr_expand(const char *value)
{
    int v = hdr_num(value);
    return v > 100 ? 100 : v;
}

int hdr_check(int white, int peak)
{
    if (white != 0 && (white < 80 || white > 500))
        return 1;
    if (peak != 0 && (peak < 400 || peak > 10000))
        return 2;
    return 0;
}

int hdr_last(FILE *f, char *out)
{
    char piece[600];
    int found = 0;
    // Each later match overwrites out, so the last one wins; the continuation pieces of a long
    // line are tested too.
    while (fgets(piece, sizeof piece, f))
        if (!strncmp(piece, "hdr: ", 5) && !strstr(piece, "SELFTEST")) {
            snprintf(out, 600, "%s", piece + 5);
            found = 1;
        }
    if (found)
        out[strcspn(out, "\r\n")] = 0;
    return found;
}
