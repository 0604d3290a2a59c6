// Reading the mods tool's tree records into the entry list.
#include "logic.h"

#include <stdlib.h>
#include <string.h>

// Kinds share k_words' order, so a matched word's index is its kind; w_none counts the words and
// marks a line that matches none.
enum { w_mod, w_file, w_block, w_state, w_info, w_none };

// Least field count per word, the word included; shorter lines are dropped, so a "block" line
// needs six.
static const struct {
    const char *word;
    int min;  // fields, the word included
} k_words[] = {{"mod", 4}, {"file", 4}, {"block", 6}, {"state", 2}, {"info", 3}};

struct field {
    const char *p;
    size_t n;
};

int mods_changed(const mod_entry *e) { return e->want != e->built; }

// romfs 2 marks a "romfs-only" entry, which is left out; an entry marked plain "romfs" (1) still
// counts.
int mods_code(const mod_entry *e) { return e->want != e->built && e->romfs != 2; }

// One code point or a replacement character; returns the bytes used.
static size_t u8next(const unsigned char *s, size_t len, unsigned *cp)
{
    unsigned c = s[0];
    size_t need;
    unsigned min;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    // The lead byte sets the continuation count and the least value that length may encode, so E0
    // 80 80 decodes to 0, below 0x800, and is refused; C0, C1, F5 to FF and lone continuation
    // bytes take one byte each.
    if (c >= 0xC2 && c <= 0xDF)
        need = 1, min = 0x80, c &= 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        need = 2, min = 0x800, c &= 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        need = 3, min = 0x10000, c &= 0x07;
    else {
        *cp = 0xFFFD;
        return 1;
    }
    size_t i = 1;
    for (; i <= need; i++) {
        if (i >= len || (s[i] & 0xC0) != 0x80)
            break;
        c = (c << 6) | (s[i] & 0x3F);
    }
    // Truncated, overlong, out-of-range or surrogate values give U+FFFD for only the bytes read:
    // E2 82 41 gives U+FFFD for two bytes, then 'A'.
    if (i <= need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        *cp = 0xFFFD;
        return i > 1 ? i : 1;
    }
    *cp = c;
    return i;
}

// cap counts the NUL; input that does not fit leaves out empty and returns 0 rather than a cut
// string.
int u8w(const char *s, size_t len, wchar_t *out, size_t cap)
{
    const unsigned char *u = (const unsigned char *)s;
    size_t o = 0;
    for (size_t i = 0; i < len;) {
        unsigned cp;
        i += u8next(u + i, len - i, &cp);
        size_t units = cp >= 0x10000 ? 2 : 1;
        if (o + units > cap - 1) {
            out[0] = 0;
            return 0;
        }
        // Surrogate pair: U+1F600 is 0xF600 after the subtraction, so 0xD83D then 0xDE00.
        if (units == 2) {
            cp -= 0x10000;
            out[o++] = (wchar_t)(0xD800 + (cp >> 10));
            out[o++] = (wchar_t)(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = (wchar_t)cp;
        }
    }
    out[o] = 0;
    return 1;
}

// A decimal field: leading blanks and a sign, digits up to the first other byte, 0 without any.
static int32_t num(const field &f)
{
    size_t i = 0;
    while (i < f.n && (f.p[i] == ' ' || f.p[i] == '\t' || f.p[i] == '\n' || f.p[i] == '\v' || f.p[i] == '\f' ||
                       f.p[i] == '\r'))
        i++;
    int neg = 0;
    if (i < f.n && (f.p[i] == '+' || f.p[i] == '-'))
        neg = f.p[i++] == '-';
    long long v = 0;
    // Digits stop adding past 2^31, so v cannot overflow; the clamps then make "-99999999999" into
    // -2147483648, and "12x" gives 12.
    for (; i < f.n && f.p[i] >= '0' && f.p[i] <= '9'; i++)
        if (v <= 0x80000000LL)
            v = v * 10 + (f.p[i] - '0');
    if (neg)
        v = -v;
    if (v > 0x7FFFFFFFLL)
        v = 0x7FFFFFFFLL;
    if (v < -0x80000000LL)
        v = -0x80000000LL;
    return (int32_t)v;
}

static void bytes(const field &f, char *out, size_t cap)
{
    size_t n = f.n < cap - 1 ? f.n : cap - 1;
    memcpy(out, f.p, n);
    out[n] = 0;
}

static int eq(const field &f, const char *s) { return strlen(s) == f.n && !memcmp(f.p, s, f.n); }

static unsigned hash(const char *s)
{
    unsigned h = 2166136261u;
    for (; *s; s++)
        h = (h ^ (unsigned char)*s) * 16777619u;
    return h;
}

// Open-addressing table of entry positions whose size is a power of two, at least 64 and at least
// 2n, so 100 keys get 256 slots; 0xFF bytes make each slot -1, meaning empty. A failed malloc
// leaves slot null, which the other idx calls treat as no table.
int idx_init(mods_index *x, int n)
{
    unsigned size = 64;
    while (size < (unsigned)n * 2u)
        size *= 2;
    x->slot = (int *)malloc(size * sizeof(int));
    x->mask = x->slot ? size - 1 : 0;
    x->used = 0;
    if (x->slot)
        memset(x->slot, 0xFF, size * sizeof(int));
    return x->slot != 0;
}

void idx_free(mods_index *x)
{
    free(x->slot);
    x->slot = 0;
    x->mask = 0;
    x->used = 0;
}

// Linear probing to the first empty slot, which the half-full rule keeps available; equal keys
// take separate slots in one probe run.
static void put(int *slot, unsigned mask, const mod_entry *mi, int i)
{
    unsigned h = hash(mi[i].key) & mask;
    while (slot[h] >= 0)
        h = (h + 1) & mask;
    slot[h] = i;
}

// Keeps the table at most half full; a table that cannot grow stops taking keys.
void idx_add(mods_index *x, const mod_entry *mi, int i)
{
    if (!x->slot)
        return;
    // Doubles the table and rehashes every position before it would pass half full; if that malloc
    // fails the new key is dropped and the old table stays.
    if ((unsigned)(x->used + 1) * 2u > x->mask + 1) {
        unsigned size = (x->mask + 1) * 2;
        int *slot = (int *)malloc(size * sizeof(int));
        if (!slot)
            return;
        memset(slot, 0xFF, size * sizeof(int));
        for (unsigned h = 0; h <= x->mask; h++)
            if (x->slot[h] >= 0)
                put(slot, size - 1, mi, x->slot[h]);
        free(x->slot);
        x->slot = slot;
        x->mask = size - 1;
    }
    put(x->slot, x->mask, mi, i);
    x->used++;
}

// The largest matching position is the entry read last; the walk may stop at the first empty slot
// because nothing is ever removed.
int idx_last(const mods_index *x, const mod_entry *mi, const char *key)
{
    int best = -1;
    if (!x->slot)
        return best;
    for (unsigned h = hash(key) & x->mask; x->slot[h] >= 0; h = (h + 1) & x->mask)
        if (x->slot[h] > best && !strcmp(mi[x->slot[h]].key, key))
            best = x->slot[h];
    return best;
}

// 1 when some entry's key was present before and its built value differs from that of the latest
// previous entry with the key; keys that are new or gone do not count.
int mods_moved(const mod_entry *prev, int prevn, const mod_entry *mi, int mn)
{
    mods_index x;
    if (!idx_init(&x, prevn))
        return 1;  // cannot tell: taken as moved, so nothing is written over the unknown
    for (int i = 0; i < prevn; i++)
        idx_add(&x, prev, i);
    int moved = 0;
    for (int i = 0; i < mn && !moved; i++) {
        int p = idx_last(&x, prev, mi[i].key);
        moved = p >= 0 && prev[p].built != mi[i].built;
    }
    idx_free(&x);
    return moved;
}

// mod and file at -1 mean no parent yet; prev must stay valid while reading since carry holds
// positions into it, and carry indexes only the previous entries whose want differed from built.
void mods_read_init(mods_reader *r, const mod_entry *prev, int prevn, char *want, wchar_t *err)
{
    memset(r, 0, sizeof *r);
    r->mod = r->file = -1;
    r->want = want;
    r->err = err;
    r->prev = prev;
    int changed = 0;
    for (int i = 0; i < prevn; i++)
        changed += mods_changed(&prev[i]);
    idx_init(&r->carry, changed);
    for (int i = 0; i < prevn; i++)
        if (mods_changed(&prev[i]))
            idx_add(&r->carry, prev, i);
    idx_init(&r->mods, 32);
}

// Only the indexes are freed; the entry array r->mi stays with the caller.
void mods_read_end(mods_reader *r)
{
    idx_free(&r->carry);
    idx_free(&r->mods);
}

// Only mods enter r->mods, so this fills every mod with the key; an info line read before its mod
// line changes nothing, and text over 900 units leaves info empty.
static void info(mods_reader *r, const field &k, const field &text)
{
    char key[600];
    bytes(k, key, sizeof key);
    // several mods may share a key: walk the whole probe run
    if (!r->mods.slot)
        return;
    const mods_index &x = r->mods;
    for (unsigned h = hash(key) & x.mask; x.slot[h] >= 0; h = (h + 1) & x.mask) {
        mod_entry &e = r->mi[x.slot[h]];
        if (!strcmp(e.key, key))
            u8w(text.p, text.n, e.info, 900);
    }
}

// Returns a zeroed slot at r->mn without counting it, so entry commits it with r->mn++. The
// indexes hold positions, not pointers, so realloc moving the array leaves them valid.
static mod_entry *grow(mods_reader *r)
{
    if (r->mn == r->cap) {
        int cap = r->cap ? r->cap * 2 : 32;
        mod_entry *mi = (mod_entry *)realloc(r->mi, (size_t)cap * sizeof(mod_entry));
        if (!mi)
            return 0;
        r->mi = mi;
        r->cap = cap;
    }
    mod_entry *e = &r->mi[r->mn];
    memset(e, 0, sizeof *e);
    return e;
}

static void entry(mods_reader *r, int word, const field *f, int nf)
{
    mod_entry *e = grow(r);
    if (!e)
        return;
    e->kind = word;
    bytes(f[1], e->key, sizeof e->key);
    // Starts unchanged; a carried want below keeps the user's earlier edit for this key.
    e->want = e->built = num(f[2]);
    e->in_file = 1;
    if (word == w_block) {
        e->in_file = num(f[3]);
        e->lines = num(f[4]);
        u8w(f[5].p, f[5].n, e->name, 300);
    } else {
        u8w(f[3].p, f[3].n, e->name, 300);
        if (nf >= 5)
            u8w(f[4].p, f[4].n, e->warn, 600);
        if (word == w_mod && nf >= 6)
            e->romfs = eq(f[5], "romfs-only") ? 2 : eq(f[5], "romfs") ? 1 : 0;
    }
    // A mod forgets the current file; a block hangs under the latest file, else the latest mod;
    // before any mod both are -1.
    int i = r->mn;
    if (word == w_mod) {
        e->parent = -1;
        r->mod = i;
        r->file = -1;
    } else if (word == w_file) {
        e->parent = r->mod;
        r->file = i;
    } else {
        e->parent = r->file >= 0 ? r->file : r->mod;
    }
    int p = idx_last(&r->carry, r->prev, e->key);
    if (p >= 0)
        e->want = r->prev[p].want;
    r->mn++;
    if (word == w_mod)
        idx_add(&r->mods, r->mi, i);
}

void mods_read_line(mods_reader *r, const char *line, size_t len)
{
    if (len && line[len - 1] == '\r')
        len--;
    // The first 7 fields are kept while nf counts all of them; an empty line gives nf 1 and is
    // skipped.
    field f[7];
    int nf = 0;
    const char *p = line, *end = line + len;
    for (;;) {
        const char *tab = (const char *)memchr(p, '\t', (size_t)(end - p));
        const char *stop = tab ? tab : end;
        if (nf < 7)
            f[nf] = field{p, (size_t)(stop - p)};
        nf++;
        if (!tab)
            break;
        p = tab + 1;
    }
    if (nf < 2)
        return;
    int word = w_none;
    for (int i = 0; i < w_none; i++)
        if (eq(f[0], k_words[i].word))
            word = i;
    if (word == w_none || nf < k_words[word].min)
        return;
    // want takes up to 79 bytes; err is written only when the third field is present and
    // non-empty.
    if (word == w_state) {
        bytes(f[1], r->want, 80);
        if (nf >= 3 && f[2].n)
            u8w(f[2].p, f[2].n, r->err, 600);
    } else if (word == w_info) {
        info(r, f[1], f[2]);
    } else {
        entry(r, word, f, nf);
    }
}

// A last piece without LF is still read as a line.
void mods_read_text(mods_reader *r, const char *text)
{
    const char *p = text;
    for (;;) {
        const char *lf = strchr(p, '\n');
        size_t n = lf ? (size_t)(lf - p) : strlen(p);
        mods_read_line(r, p, n);
        if (!lf)
            break;
        p = lf + 1;
    }
}

// Copies from after the first "mods": " up to the next quote, at most 79 bytes, so out needs 80;
// "none" when the key is absent.
void mods_built_value(const char *text, char *out)
{
    static const char k_key[] = "\"mods\": \"";
    const char *p = strstr(text, k_key);
    if (!p) {
        strcpy(out, "none");
        return;
    }
    p += sizeof k_key - 1;
    size_t n = 0;
    while (p[n] && p[n] != '"' && n < 79)
        n++;
    memcpy(out, p, n);
    out[n] = 0;
}
