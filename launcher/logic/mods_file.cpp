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

// The key lines of the [mods] sections by normalised key: chains in buckets. Sized once for the
// lines found and the lines that may be added, so it never grows.
struct keyline {
    char *norm;
    int line;
    int next;  // next in the chain, -1 at its end
};
struct keymap {
    int *bucket;
    unsigned mask;
    keyline *v;
    int n, cap;
};

static unsigned hash(const char *s)
{
    unsigned h = 2166136261u;
    for (; *s; s++)
        h = (h ^ (unsigned char)*s) * 16777619u;
    return h;
}

static int km_init(keymap *m, int cap)
{
    unsigned size = 16;
    while (size < (unsigned)cap * 2u)
        size *= 2;
    m->bucket = (int *)malloc(size * sizeof(int));
    m->v = (keyline *)malloc((size_t)(cap ? cap : 1) * sizeof(keyline));
    m->mask = size - 1;
    m->n = 0;
    m->cap = cap;
    if (m->bucket)
        memset(m->bucket, 0xFF, size * sizeof(int));
    return m->bucket && m->v;
}

static void km_free(keymap *m)
{
    for (int i = 0; i < m->n; i++)
        free(m->v[i].norm);
    free(m->v);
    free(m->bucket);
}

static int km_add(keymap *m, const char *norm, int line)
{
    size_t len = strlen(norm) + 1;
    char *copy = m->n < m->cap ? (char *)malloc(len) : 0;
    if (!copy)
        return 0;
    memcpy(copy, norm, len);
    unsigned h = hash(norm) & m->mask;
    m->v[m->n] = keyline{copy, line, m->bucket[h]};
    m->bucket[h] = m->n++;
    return 1;
}

// The normalised key of a key line under [mods] (not a comment, holding "=", at most 699 bytes
// before its last "="); 0 for any other line.
static int key_of(const char *s, char *norm)
{
    const char *p = s, *eq = strrchr(s, '=');
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == ';' || *p == '#' || !eq || eq - s > 699)
        return 0;
    char key[700];
    memcpy(key, s, (size_t)(eq - s));
    key[eq - s] = 0;
    mods_norm(key, norm);
    return 1;
}

// A key line cannot begin with "[", ";" or "#": the launcher reads it as a header or a comment
// after spaces and tabs, the mods tool after CR too, and the format has no escape for it.
int mods_writable(const char *key)
{
    while (*key == ' ' || *key == '\t' || *key == '\r')
        key++;
    return *key != '[' && *key != ';' && *key != '#';
}

// The line as its bytes up to its last "=", one blank, the value and the line end.
static int rewrite(ini_doc *d, int i, const char *value, const char *eol)
{
    const char *s = d->lines[i], *eq = strrchr(s, '=');
    char line[1024];
    snprintf(line, sizeof line, "%.*s %s%s", (int)(eq - s + 1), s, value, eol);
    char *copy = (char *)malloc(strlen(line) + 1);
    if (!copy)
        return 0;
    strcpy(copy, line);
    free(d->lines[i]);
    d->lines[i] = copy;
    return 1;
}

// Every changed entry rewrites the key lines of its key in every [mods] section, or adds one;
// an entry whose key the file cannot hold is left out.
// New lines go right after the last non-blank line under a [mods] header, so no key line ever
// moves and one walk over the document finds them all.
void mods_edit(ini_doc *d, const mod_entry *mi, int mn)
{
    char sec[128] = "", nk[700];
    int head = -1, last = -1, keys = 0, changed = 0;
    for (int i = 0; i < d->count; i++)
        keys += !ini_header(d->lines[i], sec) && mods_section(sec);
    for (int i = 0; i < mn; i++)
        changed += mods_changed(&mi[i]);
    keymap m;
    int ok = km_init(&m, keys + changed);
    sec[0] = 0;
    for (int i = 0; ok && i < d->count; i++) {
        const char *s = d->lines[i];
        if (ini_header(s, sec)) {
            if (mods_section(sec))
                head = last = i;
            continue;
        }
        if (!mods_section(sec))
            continue;
        if (!ini_blank(s))
            last = i;
        if (key_of(s, nk))
            ok = km_add(&m, nk, i);
    }
    const char *eol = d->crlf ? "\r" : "";
    for (int i = 0; ok && i < mn; i++) {
        const mod_entry &e = mi[i];
        if (!mods_changed(&e) || !mods_writable(e.key))
            continue;
        const char *value = e.want ? "on" : "off";
        int found = 0;
        mods_norm(e.key, nk);
        for (int k = m.bucket[hash(nk) & m.mask]; ok && k >= 0; k = m.v[k].next)
            if (!strcmp(m.v[k].norm, nk)) {
                ok = rewrite(d, m.v[k].line, value, eol);
                found = 1;
            }
        if (found)
            continue;
        char line[800];
        snprintf(line, sizeof line, "%s = %s%s", e.key, value, eol);
        if (head < 0) {
            ensure_eol(d);
            if (d->count >= 2 && !ini_blank(d->lines[d->count - 2]))
                ini_insert(d, d->count - 1, eol);
            char hdr[16];
            snprintf(hdr, sizeof hdr, "[mods]%s", eol);
            ini_insert(d, d->count - 1, hdr);
            head = last = d->count - 2;
        } else if (last == d->count - 1) {
            ensure_eol(d);
        }
        ini_insert(d, ++last, line);
        ok = km_add(&m, nk, last);
    }
    if (!ok)
        d->keep = 1;  // out of memory: no longer the file's lines, never saved
    km_free(&m);
}
