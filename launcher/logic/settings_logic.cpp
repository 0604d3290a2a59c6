// Settings rows as text: reading stored values the way the game does, and writing them back.
#include "logic.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII case-insensitive equality of whole strings; other bytes must match exactly.
static int same_ascii(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
        if (x != y)
            return 0;
    }
    return *a == *b;
}

// Only s is folded, so prefix must be lower-case: "Device 2" matches "device ".
static int starts_ascii(const char *s, const char *prefix)
{
    for (; *prefix; s++, prefix++) {
        char x = *s >= 'A' && *s <= 'Z' ? (char)(*s + 32) : *s;
        if (x != *prefix)
            return 0;
    }
    return 1;
}

// floor(v + 0.5) held within int
static int round_half_up(double v)
{
    double r = floor(v + 0.5);
    // NaN fails r > -2e9 and lands on the low bound.
    if (!(r > -2e9))
        return -2000000000;
    if (r > 2e9)
        return 2000000000;
    return (int)r;
}

// Blanks, sign, digits, then anything: "16x" is 16 and "" is 0; digits stop adding at 10^10 and
// the magnitude clamps to 2000000000.
int int_lead(const char *text)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    int neg = 0;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    long long v = 0;
    for (; is_digit(*p); p++)
        if (v < 10000000000LL)
            v = v * 10 + (*p - '0');
    if (v > 2000000000)
        v = 2000000000;
    return (int)(neg ? -v : v);
}

// Only the span that forms a number reaches strtod: "1e" passes just "1", "." gives 0, and at most
// 127 characters are copied.
double num_lead(const char *text)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    const char *start = p;
    if (*p == '+' || *p == '-')
        p++;
    int digits = 0;
    for (; is_digit(*p); p++)
        digits++;
    if (*p == '.')
        for (p++; is_digit(*p); p++)
            digits++;
    if (!digits)
        return 0;
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (is_digit(*e)) {
            while (is_digit(*e))
                e++;
            p = e;
        }
    }
    char num[128];
    size_t n = (size_t)(p - start);
    if (n >= sizeof num)
        n = sizeof num - 1;
    memcpy(num, start, n);
    num[n] = 0;
    return strtod(num, 0);  // the program never sets a locale: "." is the decimal point
}

// "gl" for renderer and "label" for layout pick fixed indices before the options are looked at;
// other keys match option values case-insensitively, else fallback.
int opt_pick(const char *key, const setting_opt *opts, int nopts, int fallback, const char *text)
{
    if (!strcmp(key, "renderer") && same_ascii(text, "gl"))
        return 1;
    if (!strcmp(key, "layout") && same_ascii(text, "label"))
        return 2;
    if (!strcmp(key, "anisotropic_filtering")) {
        // the game reads a number: "16x" is 16, anything else means the game's own value
        int n = int_lead(text);
        for (int i = 1; i < nopts; i++)
            if (n == int_lead(opts[i].value))
                return i;
        return 0;
    }
    for (int i = 0; i < nopts; i++)
        if (same_ascii(text, opts[i].value))
            return i;
    return fallback;
}

// rumble is on unless off, 0, no or false; other keys are on only for "on" in any case or exactly
// "1".
int check_on(const char *key, const char *text)
{
    if (!strcmp(key, "rumble"))
        return !(same_ascii(text, "off") || same_ascii(text, "0") || same_ascii(text, "no") ||
                 same_ascii(text, "false"));
    return same_ascii(text, "on") || !strcmp(text, "1");
}

// Step count: 0 to 2 by 0.25 gives 8.
int slider_last(double min, double max, double step)
{
    return round_half_up((max - min) / step);
}

int slider_pos(double value, double min, double step, int last)
{
    // Nearest step, clamped to 0..last; NaN gives 0.
    double p = floor((value - min) / step + 0.5);
    if (!(p > 0))
        return 0;
    return p > last ? last : (int)p;
}

void slider_text(const char *key, double value, wchar_t *out, int out_size)
{
    char s[96];
    // 1.5 gives "1.50x   (1920 x 1080)"; other keys show a fraction as a percentage, 0.35 as "35
    // %".
    if (!strcmp(key, "resolution_scale"))
        snprintf(s, sizeof s, "%.2fx   (%d x %d)", value, round_half_up(1280 * value), round_half_up(720 * value));
    else if (!strcmp(key, "frame_rate"))
        snprintf(s, sizeof s, "%d fps", round_half_up(value));
    else
        snprintf(s, sizeof s, "%d %%", round_half_up(100 * value));
    int i = 0;
    // Each byte is widened alone, which holds because these formats yield ASCII; the text is cut
    // at out_size - 1.
    for (; s[i] && i < out_size - 1; i++)
        out[i] = (wchar_t)(unsigned char)s[i];
    out[i] = 0;
}

void slider_ini(const char *key, double value, char out[64])
{
    if (!strcmp(key, "frame_rate")) {
        snprintf(out, 64, "%d", round_half_up(value));
        return;
    }
    // Two decimals, then one trailing zero goes unless it follows the point: "1.50" becomes "1.5",
    // "1.00" becomes "1.0"; deadzone keeps both.
    snprintf(out, 64, "%.2f", value);
    if (!strcmp(key, "deadzone"))
        return;
    size_t n = strlen(out);
    if (n >= 2 && out[n - 1] == '0' && out[n - 2] != '.')
        out[n - 1] = 0;
}

static int overrides(const char *key)
{
    return same_ascii(key, "layout") || same_ascii(key, "deadzone") || same_ascii(key, "rumble") ||
           same_ascii(key, "rumble_strength");
}

// Counts device sections, those whose header starts "device " in any case, that hold at least one
// override key; counted makes each section count once.
int count_devover(const ini_doc *controllers)
{
    int count = 0, device = 0, counted = 0;
    for (int i = 0; i < controllers->count; i++) {
        const char *line = controllers->lines[i];
        char name[128], key[64];
        int vs, ve;
        if (ini_header(line, name)) {
            device = starts_ascii(name, "device ");
            counted = 0;
        } else if (device && !counted && line_kv(line, 1, key, &vs, &ve) && overrides(key)) {
            count++;
            counted = 1;
        }
    }
    return count;
}
