// The lines of config\mods.ini that mods_save writes: keys matched by their normalised form,
// rewritten whole after the "=", and every other line kept as it is.
#include "logic.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *const k_head[8] = {
    "; Code mod switches: which of the mods in mods\\ (emulator .pchtxt / .ips files) are built into the game.",
    "; Written by the launcher's Mods window, read by scripts\\setup.py (step mods) through scripts\\pchtxt.py.",
    "; <key> = on | off. A key is a mod (the first folder below mods\\, or a file lying directly in it), a file",
    "; (its path below mods\\, with /), or a block of a .pchtxt (<file> :: <block title>, or <file> :: #<n>).",
    "; Not listed = the default: on (a block as its @enabled / @disabled line says). A change needs a rebuild:",
    "; the Mods window's Apply, or python scripts\\setup.py. A mod switched off also leaves out its romfs\\ files",
    "; (read by the game at start, no rebuild). [prompts]: the button-prompt mods (BUILDING.md).",
    "[mods]",
};

void mods_head(ini_doc *d)
{
    char line[128];
    for (const char *h : k_head) {
        snprintf(line, sizeof line, "%s\r", h);
        ini_insert(d, d->count, line);
    }
    ini_insert(d, d->count, "");
}

static int is_mods(const char *name)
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

// Rewrites the entry's key lines in every [mods] section; 1 when there was one. Notes the last
// [mods] header and the last non-blank line under one.
static int rewrite(ini_doc *d, const char *nkey, const char *value, const char *eol, int *head, int *last)
{
    char sec[128] = "", key[700], nk[700], line[1024];
    int done = 0;
    *head = *last = -1;
    for (int i = 0; i < d->count; i++) {
        const char *s = d->lines[i], *p = s;
        if (ini_header(s, sec)) {
            if (is_mods(sec))
                *head = *last = i;
            continue;
        }
        if (!is_mods(sec))
            continue;
        if (!ini_blank(s))
            *last = i;
        while (*p == ' ' || *p == '\t')
            p++;
        const char *eq = strrchr(s, '=');
        if (*p == ';' || *p == '#' || !eq || eq - s > 699)
            continue;
        memcpy(key, s, (size_t)(eq - s));
        key[eq - s] = 0;
        mods_norm(key, nk);
        if (strcmp(nk, nkey))
            continue;
        snprintf(line, sizeof line, "%.*s %s%s", (int)(eq - s + 1), s, value, eol);
        char *copy = (char *)malloc(strlen(line) + 1);
        if (!copy) {
            d->keep = 1;  // no longer the file's lines: never saved
            return 1;
        }
        strcpy(copy, line);
        free(d->lines[i]);
        d->lines[i] = copy;
        done = 1;
    }
    return done;
}

void mods_edit(ini_doc *d, const mod_entry *mi, int mn)
{
    for (int i = 0; i < mn; i++) {
        const mod_entry &e = mi[i];
        if (!mods_changed(&e))
            continue;
        const char *value = e.want ? "on" : "off", *eol = d->crlf ? "\r" : "";
        char nkey[700], line[800];
        int head, last;
        mods_norm(e.key, nkey);
        if (rewrite(d, nkey, value, eol, &head, &last))
            continue;
        snprintf(line, sizeof line, "%s = %s%s", e.key, value, eol);
        if (head >= 0) {
            if (last == d->count - 1)
                ensure_eol(d);
            ini_insert(d, last + 1, line);
            continue;
        }
        ensure_eol(d);
        if (d->count >= 2 && !ini_blank(d->lines[d->count - 2]))
            ini_insert(d, d->count - 1, eol);
        char hdr[16];
        snprintf(hdr, sizeof hdr, "[mods]%s", eol);
        ini_insert(d, d->count - 1, hdr);
        ini_insert(d, d->count - 1, line);
    }
}
