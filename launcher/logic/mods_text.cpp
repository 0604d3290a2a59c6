// Texts of the mods window: tree items, the tool's command line, note, status line, unsaved switches.
#include "logic.h"

#include <string.h>
#include <wchar.h>

// Bounded appending: what does not fit is cut, and the text always ends with a NUL.
struct wbuf {
    // The output buffer, its size in wide characters, and how many are written so far; n stays
    // below cap so the NUL always fits.
    wchar_t *p;
    size_t cap, n;
};

// Writes the NUL at out[0] at once, so cap must be at least 1, and an empty result is a valid
// empty string.
static wbuf wopen(wchar_t *out, size_t cap)
{
    out[0] = 0;
    return wbuf{out, cap, 0};
}

static void add(wbuf &b, const wchar_t *s)
{
    // Copies until only the NUL's slot is left; once the buffer is full, later adds append
    // nothing, so a long text is cut at its end.
    for (; *s && b.n + 1 < b.cap; s++)
        b.p[b.n++] = *s;
    b.p[b.n] = 0;
}

// Digits are gathered lowest first, padded with zeros up to width, then reversed: v = 5, width 2
// gives d = "50" and s = "05". Twenty-four slots hold any unsigned long.
static void addnum(wbuf &b, unsigned long v, int width)
{
    wchar_t d[24];
    int n = 0;
    do {
        d[n++] = (wchar_t)(L'0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        d[n++] = L'0';
    wchar_t s[24];
    for (int i = 0; i < n; i++)
        s[i] = d[n - 1 - i];
    s[n] = 0;
    add(b, s);
}

static void addint(wbuf &b, int v)
{
    if (v < 0) {
        add(b, L"-");
        // Negating in unsigned arithmetic gives the magnitude even for the most negative int,
        // where -v would overflow: -7 prints "-" then "7".
        addnum(b, 0ul - (unsigned long)(long)v, 0);
    } else {
        addnum(b, (unsigned long)v, 0);
    }
}

// Step names indexed by the value mods_step returns, 0 to 9.
static const wchar_t *const k_mstep[10] = {
    L"comprobando herramientas", L"comprobando el volcado", L"convirtiendo", L"aplicando mods",
    L"generando tablas",         L"traduciendo",            L"compilando",   L"icono",
    L"enlazando",                L"autoprueba",
};

// The tree text is limited to 400 characters whatever cap says; a "!" prefix marks an entry that
// has a warning.
void mods_item_text(const mod_entry *e, wchar_t *out, size_t cap)
{
    wbuf b = wopen(out, cap < 400 ? cap : 400);
    if (e->warn[0])
        add(b, L"! ");
    add(b, e->name);
    // Only one suffix is added: a block switched off in its file, a mod with only RomFS files, or
    // a mod with RomFS files as well.
    if (e->kind == 2 && !e->in_file)
        add(b, L"   (@disabled en el archivo)");
    else if (e->kind == 0 && e->romfs == 2)
        add(b, L"   (archivos RomFS: sin recompilar)");
    else if (e->kind == 0 && e->romfs == 1)
        add(b, L"   (+ archivos RomFS)");
}

// Both forms run pchtxt.py's tree command on the mods folder; with a target the built main
// executable is passed too.
int mods_cmdline(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *root, const wchar_t *modsdir,
                 int has_target, const wchar_t *modsini)
{
    const wchar_t *sep = dir_sep(root);
    if (has_target)
        return fit(out, cap,
                   L"\"%ls\" -I \"%ls%lsscripts\\pchtxt.py\" tree \"%ls\" \"%ls%lstargets\\exefs\\main\" \"--ini=%ls\"",
                   python, root, sep, modsdir, root, sep, modsini);
    return fit(out, cap, L"\"%ls\" -I \"%ls%lsscripts\\pchtxt.py\" tree \"%ls\"  \"--ini=%ls\"", python, root,
               sep, modsdir, modsini);
}

// Reads a progress line such as "[3/10] compiling ..." as step 2; anything without "[", digits 1
// to 10, "/" and a later " ..." gives -1.
int mods_step(const wchar_t *line)
{
    if (line[0] != L'[')
        return -1;
    const wchar_t *p = line + 1;
    int n = 0;
    if (*p < L'0' || *p > L'9')
        return -1;
    for (; *p >= L'0' && *p <= L'9'; p++)
        if (n <= 10)
            n = n * 10 + (*p - L'0');
    if (n < 1 || n > 10 || *p != L'/' || !wcsstr(p, L" ..."))
        return -1;
    return n - 1;
}

// Minutes unpadded, seconds in two digits: 125000 ms gives "2:05".
static void clock(wbuf &b, unsigned long elapsed)
{
    addnum(b, elapsed / 60000, 0);
    add(b, L":");
    addnum(b, elapsed / 1000 % 60, 2);
}

// The first matching case wins: running, no Python, unsaved changes (RomFS-only or with code),
// then want compared with "error", with built, and with "none".
void mods_status_text(const mod_entry *mi, int mn, const char *want, const char *built, int running,
                      unsigned long elapsed, int step, int python, wchar_t *out, size_t cap)
{
    wbuf b = wopen(out, cap);
    if (running) {
        add(b, L"Recompilando... ");
        clock(b, elapsed);
        add(b, L"   (");
        add(b, step >= 0 && step < 10 ? k_mstep[step] : L"iniciando");
        add(b, L")");
        return;
    }
    if (!python) {
        add(b, L"No se encontr\u00f3 Python: la lista de mods y la recompilaci\u00f3n lo necesitan.");
        return;
    }
    // Both flags are OR-ed over all entries, so a single code change anywhere selects the rebuild
    // message.
    int changed = 0, code = 0;
    for (int i = 0; i < mn; i++) {
        changed |= mods_changed(&mi[i]);
        code |= mods_code(&mi[i]);
    }
    if (changed && !code)
        add(b, L"Cambiado. Aplicar lo guarda: los archivos RomFS no necesitan recompilar (se leen al arrancar el "
               L"juego).");
    else if (code)
        add(b, L"Cambiado. Aplicar guarda los interruptores y compila el juego con ellos.");
    else if (!strcmp(want, "error"))
        add(b, L"Un mod activado no se puede usar (marcado con !): desact\u00edvalo o qu\u00edtalo.");
    else if (strcmp(want, built))
        add(b, L"El juego se compil\u00f3 con otros mods distintos: pulsa Aplicar.");
    else if (!strcmp(want, "none"))
        add(b, L"El juego est\u00e1 compilado sin mods de c\u00f3digo.");
    else
        add(b, L"El juego est\u00e1 compilado con estos mods.");
}

void mods_done_text(unsigned long code, unsigned long elapsed, wchar_t *out, size_t cap)
{
    wbuf b = wopen(out, cap);
    if (code) {
        add(b, L"La recompilaci\u00f3n se detuvo (el registro dice por qu\u00e9). Corr\u00edgelo y pulsa Aplicar de "
               L"nuevo antes de jugar.");
        return;
    }
    add(b, L"Recompilado en ");
    clock(b, elapsed);
    add(b, L". El juego lleva estos mods desde el pr\u00f3ximo Jugar.");
}

void mods_note_text(const mod_entry *mi, int mn, const mod_entry *sel, const wchar_t *err, const wchar_t *modsdir,
                    wchar_t *out, size_t cap)
{
    // The note is limited to 1400 characters.
    wbuf b = wopen(out, cap < 1400 ? cap : 1400);
    if (!mn && !err[0]) {
        add(b, L"No hay mods en ");
        add(b, modsdir);
        add(b, L". Copia all\u00ed tal cual la carpeta de un mod de emulador (parches de c\u00f3digo exefs\\, "
               L"archivos romfs\\) y pulsa Actualizar.");
        return;
    }
    // With no entries but an error, or entries but nothing selected, only the error or the
    // selection hint is shown.
    if (!mn || !sel) {
        if (err[0])
            add(b, err);
        else
            add(b, L"Selecciona un mod para ver sus detalles. Gris = desactivado por s\u00ed mismo o con el mod o "
                   L"archivo de arriba.");
        return;
    }
    wchar_t key[600];
    // The key is stored as UTF-8 and converted into at most 600 wide characters before it is
    // shown.
    u8w(sel->key, strlen(sel->key), key, 600);
    add(b, key);
    add(b, L"   (");
    if (sel->kind == 0)
        add(b, L"mod");
    else if (sel->kind == 1)
        add(b, L"archivo");
    else if (sel->in_file)
        add(b, L"bloque, escrito bajo @enabled");
    else
        add(b, L"bloque, escrito bajo @disabled (apagado salvo que lo actives aqu\u00ed)");
    // Only blocks show their patch line count, with singular or plural wording.
    if (sel->kind == 2) {
        add(b, L", ");
        addint(b, sel->lines);
        add(b, sel->lines == 1 ? L" l\u00ednea de parche" : L" l\u00edneas de parche");
    }
    add(b, L")");
    if (sel->warn[0]) {
        add(b, L"\n");
        add(b, sel->warn);
    }
    if (sel->kind == 0 && sel->romfs == 1)
        add(b, L"\nTambi\u00e9n tiene archivos RomFS: al desactivar el mod tambi\u00e9n se omiten (esos no necesitan "
               L"recompilar).");
    else if (sel->kind == 0 && sel->romfs == 2)
        add(b, L"\nSolo archivos RomFS (texturas, modelos, sonidos...): el juego los lee al arrancar, sin "
               L"recompilar.");
    if (sel->info[0]) {
        add(b, L"\n");
        add(b, sel->info);
    }
}

void mods_profile_text(const wchar_t *name, int adjusted, int missing, int code, wchar_t *out, size_t cap)
{
    wbuf b = wopen(out, cap < 400 ? cap : 400);
    add(b, L"Perfil \u00ab");
    add(b, name);
    add(b, L"\u00bb: ");
    addint(b, adjusted);
    add(b, L" mods ajustados");
    if (missing)
        add(b, L" (algunos del perfil no est\u00e1n en mods\\)");
    add(b, L". Pulsa Aplicar para guardarlo");
    if (code)
        add(b, L" (incluye c\u00f3digo: recompila)");
    add(b, L".");
}

// Each mod holding a changed switch that the file cannot hold, once and in list order; named
// into b when it is given. The entries of a mod follow it, so its repeats come together.
static int unsaved(const mod_entry *mi, int mn, wbuf *b)
{
    int n = 0, last = -1;
    for (int i = 0; i < mn; i++) {
        if (!mods_changed(&mi[i]) || mods_writable(mi[i].key))
            continue;
        int m = i;
        // Climbs to the topmost mod; following a parent only when it lies earlier in the list
        // keeps the loop finite.
        while (mi[m].parent >= 0 && mi[m].parent < m)
            m = mi[m].parent;
        // Comparing with the previous mod alone suffices because a mod's entries follow it, so its
        // repeats are adjacent.
        if (m == last)
            continue;
        last = m;
        if (b) {
            add(*b, n ? L", \u00ab" : L"\u00ab");
            add(*b, mi[m].name);
            add(*b, L"\u00bb");
        }
        n++;
    }
    return n;
}

int mods_unsaved_text(const mod_entry *mi, int mn, wchar_t *out, size_t cap)
{
    wbuf b = wopen(out, cap);
    // The first pass only counts, so the wording can be chosen singular or plural; the second pass
    // writes the names.
    int n = unsaved(mi, mn, 0);
    if (!n)
        return 0;
    add(b, n == 1 ? L"No se guard\u00f3 el interruptor de " : L"No se guardaron los interruptores de ");
    unsaved(mi, mn, &b);
    add(b, L": config\\mods.ini no admite un nombre que empiece por [, ; o #. Cambia el nombre de ");
    add(b, n == 1 ? L"su carpeta" : L"sus carpetas");
    add(b, L" en mods\\ y pulsa Actualizar.");
    return n;
}
