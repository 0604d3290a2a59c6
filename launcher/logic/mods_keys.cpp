// Keys of config\mods.ini and of the profiles, matched against the entries of the list.
#include "logic.h"

#include <stdlib.h>
#include <string.h>

static int blank(char c) { return c == ' ' || c == '\t'; }

void mods_norm(const char *src, char *dst)
{
    const char *p = src;
    size_t n = 0;
    while (blank(*p))
        p++;
    while (*p && n < 695) {
        if (p[0] == ':' && p[1] == ':') {
            while (n && blank(dst[n - 1]))
                n--;
            memcpy(dst + n, " :: ", 4);
            n += 4;
            p += 2;
            while (blank(*p))
                p++;
            continue;
        }
        char c = *p++;
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        dst[n++] = c;
    }
    while (n && (blank(dst[n - 1]) || dst[n - 1] == '\r'))
        n--;
    dst[n] = 0;
}

int mods_section(const char *name)
{
    const char *m = "mods";
    for (; *m; m++, name++) {
        char c = *name;
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != *m)
            return 0;
    }
    return !*name;
}

// One piece as a line reader of 800 bytes gives it: up to and including its LF, at most 799 bytes.
static size_t piece(const char *text, size_t len, size_t pos, char *out)
{
    size_t n = 0;
    while (pos + n < len && n < 799) {
        out[n] = text[pos + n];
        if (out[n++] == '\n')
            break;
    }
    out[n] = 0;
    return n;
}

// The section a header piece names: after "[" up to "]", CR or the end of the piece, at most 127 bytes.
static void section(const char *p, char *sec)
{
    size_t n = 0;
    for (p++; *p && *p != ']' && *p != '\r' && n < 127; p++)
        sec[n++] = *p;
    sec[n] = 0;
}

int mods_profile(const char *text, size_t len, mod_entry *mi, int mn, int *missing, void (*set)(mod_entry *e))
{
    // normalise the mods' keys once rather than once for every line of the profile
    int nmods = 0;
    for (int i = 0; i < mn; i++)
        nmods += mi[i].kind == 0;
    char(*norm)[700] = (char(*)[700])malloc((size_t)(nmods ? nmods : 1) * 700);
    int *which = (int *)malloc((size_t)(nmods ? nmods : 1) * sizeof(int));
    if (!norm || !which) {
        free(norm);
        free(which);
        return 0;
    }
    for (int i = 0, k = 0; i < mn; i++)
        if (mi[i].kind == 0) {
            mods_norm(mi[i].key, norm[k]);
            which[k++] = i;
        }

    int adjusted = 0;
    char sec[128] = "", line[800], key[700], nkey[700];
    int insec = 0;
    *missing = 0;
    for (size_t pos = utf8_mark(text, len); pos < len;) {
        size_t n = piece(text, len, pos, line);
        pos += n;
        const char *p = line;
        while (blank(*p))
            p++;
        if (*p == '[') {
            section(p, sec);
            insec = 1;
            continue;
        }
        if (!insec || !mods_section(sec) || line[0] == '#' || line[0] == ';')
            continue;
        const char *eq = strrchr(line, '=');
        if (!eq || eq - line > 699)
            continue;
        memcpy(key, line, (size_t)(eq - line));
        key[eq - line] = 0;
        mods_norm(key, nkey);
        const char *v = eq + 1;
        while (blank(*v))
            v++;
        int on = v[0] == 'o' && v[1] == 'n';
        int hit = 0;
        for (int k = 0; k < nmods; k++)
            if (!strcmp(norm[k], nkey)) {
                mod_entry *e = &mi[which[k]];
                e->want = on;
                if (set)
                    set(e);
                adjusted++;
                hit = 1;
            }
        if (!hit)
            *missing = 1;
    }
    free(norm);
    free(which);
    return adjusted;
}
