// INI line document: lines in, lines out. Nothing the launcher does not change is touched:
// a document only gains lines or has lines rewritten, and bytes are never converted.
#include "logic.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int is_blank_ch(char c)
{
    return c == ' ' || c == '\t';
}

static char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// ASCII letters compared without case; every other byte as it is
static int same_name(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b))
            return 0;
    return *a == *b;
}

void ini_init(ini_doc *doc)
{
    doc->lines = 0;
    doc->count = 0;
    doc->cap = 0;
    doc->crlf = 1;
    doc->bom = 0;
    doc->keep = 0;
}

static char *copy_bytes(const char *p, size_t n)
{
    char *s = (char *)malloc(n + 1);
    if (s) {
        memcpy(s, p, n);
        s[n] = 0;
    }
    return s;
}

// Takes ownership of line (frees it when it cannot be stored).
static int insert_owned(ini_doc *doc, int index, char *line)
{
    if (!line || index < 0 || index > doc->count) {
        free(line);
        doc->keep = 1;
        return 0;
    }
    if (doc->count == doc->cap) {
        int cap = doc->cap ? doc->cap * 2 : 64;
        char **grown = doc->cap < INT_MAX / 2 ? (char **)realloc(doc->lines, (size_t)cap * sizeof *grown) : 0;
        if (!grown) {
            free(line);
            doc->keep = 1;
            return 0;
        }
        doc->lines = grown;
        doc->cap = cap;
    }
    memmove(doc->lines + index + 1, doc->lines + index, (size_t)(doc->count - index) * sizeof *doc->lines);
    doc->lines[index] = line;
    doc->count++;
    return 1;
}

void ini_insert(ini_doc *doc, int index, const char *text)
{
    insert_owned(doc, index, copy_bytes(text, strlen(text)));
}

void ini_free(ini_doc *doc)
{
    for (int i = 0; i < doc->count; i++)
        free(doc->lines[i]);
    free(doc->lines);
    doc->lines = 0;
    doc->count = 0;
    doc->cap = 0;
}

static const char k_mark[] = "\xEF\xBB\xBF";

size_t utf8_mark(const char *bytes, size_t size)
{
    return size >= 3 && !memcmp(bytes, k_mark, 3) ? 3 : 0;
}

int ini_parse(ini_doc *doc, const char *bytes, size_t size)
{
    ini_init(doc);
    size_t start = utf8_mark(bytes, size);
    doc->bom = start != 0;
    for (size_t i = start; i < size; i++) {
        if (bytes[i] == '\n') {
            if (!insert_owned(doc, doc->count, copy_bytes(bytes + start, i - start)))
                return 0;
            start = i + 1;
        } else if (!bytes[i]) {
            // Its lines cannot be kept as text: it reads as no values and is never written back.
            ini_free(doc);
            doc->keep = 1;
            return insert_owned(doc, 0, copy_bytes("", 0));
        }
    }
    int lf = doc->count > 0;
    if (!insert_owned(doc, doc->count, copy_bytes(bytes + start, size - start)))
        return 0;
    if (lf) {
        size_t n = strlen(doc->lines[0]);
        doc->crlf = n > 0 && doc->lines[0][n - 1] == '\r';
    }
    return 1;
}

char *ini_join(const ini_doc *doc, size_t *size)
{
    size_t total = doc->bom ? 3 : 0;
    for (int i = 0; i < doc->count; i++)
        total += strlen(doc->lines[i]) + (i + 1 < doc->count);
    char *out = (char *)malloc(total + 1);
    if (!out)
        return 0;
    char *p = out;
    if (doc->bom) {
        memcpy(p, k_mark, 3);
        p += 3;
    }
    for (int i = 0; i < doc->count; i++) {
        size_t n = strlen(doc->lines[i]);
        memcpy(p, doc->lines[i], n);
        p += n;
        if (i + 1 < doc->count)
            *p++ = '\n';
    }
    *p = 0;
    *size = total;
    return out;
}

size_t ini_bytes(const ini_doc *doc, ini_cursor *at, char *buf, size_t size)
{
    size_t n = 0;
    while (n < size && at->line < doc->count) {
        // the mark is written as the head of the first line: offsets 0 to 2 of line 0
        size_t mark = at->line == 0 && doc->bom ? 3 : 0;
        for (; at->offset < mark && n < size; at->offset++)
            buf[n++] = k_mark[at->offset];
        if (at->offset < mark)
            break;
        const char *s = doc->lines[at->line] + (at->offset - mark);
        size_t len = strlen(s), k = len < size - n ? len : size - n;
        memcpy(buf + n, s, k);
        n += k;
        at->offset += k;
        if (k < len)
            break;
        if (at->line + 1 < doc->count) {
            if (n == size)
                break;  // the line end comes first next time
            buf[n++] = '\n';
        }
        at->line++;
        at->offset = 0;
    }
    return n;
}

int ini_blank(const char *line)
{
    for (; *line; line++)
        if (!is_blank_ch(*line) && *line != '\r')
            return 0;
    return 1;
}

int ini_header(const char *line, char name[128])
{
    while (is_blank_ch(*line))
        line++;
    if (*line != '[')
        return 0;
    line++;
    int n = 0;
    while (line[n] && line[n] != ']' && line[n] != '\r' && n < 127) {
        name[n] = line[n];
        n++;
    }
    name[n] = 0;
    return 1;
}

int line_kv(const char *line, int cut_comments, char key_out[64], int *value_start, int *value_end)
{
    const char *p = line;
    while (is_blank_ch(*p))
        p++;
    if (!*p || *p == '\r' || *p == '#' || *p == ';' || *p == '[')
        return 0;
    const char *eq = strchr(p, '=');
    if (!eq)
        return 0;
    const char *kend = eq;
    while (kend > p && is_blank_ch(kend[-1]))
        kend--;
    if (kend - p > 63)
        return 0;
    const char *v = eq + 1;
    while (is_blank_ch(*v))
        v++;
    const char *end = v + strlen(v);
    if (cut_comments && *v)
        for (const char *c = v + 1; *c; c++)
            if ((*c == '#' || *c == ';') && is_blank_ch(c[-1])) {
                end = c;
                break;
            }
    while (end > v && (is_blank_ch(end[-1]) || end[-1] == '\r'))
        end--;
    memcpy(key_out, p, (size_t)(kend - p));
    key_out[kend - p] = 0;
    *value_start = (int)(v - line);
    *value_end = (int)(end - line);
    return 1;
}

// A cheap test that a line may be a key line of key: after the leading blanks (text) it begins
// with key, followed by a blank or "=". Most lines fail at their first byte, so ini_get and
// ini_set call line_kv only for the few that pass.
static int may_hold(const char *text, const char *key, size_t n)
{
    const char *line = text;
    for (size_t i = 0; i < n; i++)
        if (lower(line[i]) != lower(key[i]))
            return 0;
    return line[n] == '=' || is_blank_ch(line[n]);
}

// Walks the lines keeping the current section, as ini_get and ini_set both do.
struct scope_walk {
    const char *section;
    int current;       // the current section is the scope's
    const char *text;  // the line after its leading blanks
    int header;        // the line is a header
    int opens;         // ... and it opens the scope
    int in_scope;      // the line is a non-header line of the scope
};

static void walk_start(scope_walk *w, const char *section)
{
    w->section = section;
    w->current = !section || !*section;  // before the first header the section's name is empty
}

static void walk_line(scope_walk *w, const char *line)
{
    while (is_blank_ch(*line))
        line++;
    w->text = line;
    w->header = *line == '[';
    char name[128];
    if (w->header && w->section && ini_header(line, name))
        w->current = same_name(name, w->section);
    w->opens = w->header && w->section && w->current;
    w->in_scope = !w->header && w->current;
}

int ini_get(const ini_doc *doc, const char *section, const char *key, int cut_comments, char *out,
            int out_size)
{
    scope_walk w;
    walk_start(&w, section);
    size_t keylen = strlen(key);
    int found = 0;
    for (int i = 0; i < doc->count; i++) {
        const char *line = doc->lines[i];
        walk_line(&w, line);
        char k[64];
        int vs, ve;
        if (!w.in_scope || !may_hold(w.text, key, keylen) || !line_kv(line, cut_comments, k, &vs, &ve) ||
            !same_name(k, key))
            continue;
        int n = ve - vs;
        if (n > out_size - 1)
            n = out_size - 1;
        memcpy(out, line + vs, (size_t)n);
        out[n] = 0;
        found = 1;
    }
    return found;
}

static void rewrite(ini_doc *doc, int i, int vs, int ve, const char *value)
{
    const char *old = doc->lines[i];
    size_t vn = strlen(value), tail = strlen(old + ve);
    char *s = (char *)malloc((size_t)vs + vn + tail + 1);
    if (!s) {
        doc->keep = 1;
        return;
    }
    memcpy(s, old, (size_t)vs);
    memcpy(s + vs, value, vn);
    memcpy(s + vs + vn, old + ve, tail + 1);
    free(doc->lines[i]);
    doc->lines[i] = s;
}

void ini_set(ini_doc *doc, const char *section, const char *key, int cut_comments, const char *value)
{
    scope_walk w;
    walk_start(&w, section);
    size_t keylen = strlen(key);
    int opened = 0, last = -1, rewritten = 0;
    for (int i = 0; i < doc->count; i++) {
        const char *line = doc->lines[i];
        walk_line(&w, line);
        opened |= w.opens;
        if ((w.in_scope || w.opens || (!section && w.header)) && *w.text && !ini_blank(w.text))
            last = i;
        char k[64];
        int vs, ve;
        if (w.in_scope && may_hold(w.text, key, keylen) && line_kv(line, cut_comments, k, &vs, &ve) &&
            same_name(k, key)) {
            rewrite(doc, i, vs, ve, value);
            rewritten = 1;
        }
    }
    if (rewritten)
        return;

    const char *eol = doc->crlf ? "\r" : "";
    char kv[256];
    snprintf(kv, sizeof kv, "%s = %s%s", key, value, eol);
    if (section && !opened) {
        ensure_eol(doc);
        if (doc->count >= 2 && !ini_blank(doc->lines[doc->count - 2]))
            ini_insert(doc, doc->count - 1, eol);
        char head[256];
        snprintf(head, sizeof head, "[%s]%s", section, eol);
        ini_insert(doc, doc->count - 1, head);
        ini_insert(doc, doc->count - 1, kv);
        return;
    }
    int at = last + 1;
    if (at >= doc->count) {
        ensure_eol(doc);
        at = doc->count - 1;
    }
    ini_insert(doc, at, kv);
}

void ensure_eol(ini_doc *doc)
{
    if (doc->count < 1) {
        ini_insert(doc, 0, "");  // an empty record becomes the document of an empty file
        return;
    }
    char *last = doc->lines[doc->count - 1];
    size_t n = strlen(last);
    if (!n)
        return;
    if (doc->crlf && last[n - 1] != '\r') {
        char *s = (char *)realloc(last, n + 2);
        if (!s) {
            doc->keep = 1;
            return;
        }
        s[n] = '\r';
        s[n + 1] = 0;
        doc->lines[doc->count - 1] = s;
    }
    ini_insert(doc, doc->count, "");
}
