// INI document, file side: loading a file into lines and replacing it through a temporary file.
#include "tarnwick.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// A file that is there but cannot be opened must not be mistaken for a missing one.
static int exists_unreadable(const wchar_t *path)
{
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return 1;
    DWORD e = GetLastError();
    return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

static char *read_all(FILE *f, size_t *size)
{
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return 0;
    long long n = _ftelli64(f);
    if (n < 0 || n > 0x40000000 || _fseeki64(f, 0, SEEK_SET) != 0)
        return 0;
    char *buf = (char *)malloc((size_t)n + 1);
    if (!buf)
        return 0;
    if (fread(buf, 1, (size_t)n, f) != (size_t)n) {
        free(buf);
        return 0;
    }
    *size = (size_t)n;
    return buf;
}

int ini_load(ini_doc *doc, const wchar_t *path)
{
    ini_init(doc);
    FILE *f = _wfopen(path, L"rb");
    if (!f) {
        ini_insert(doc, 0, "");
        doc->keep |= exists_unreadable(path);
        return 0;
    }
    size_t size = 0;
    char *buf = read_all(f, &size);
    fclose(f);
    if (!buf) {
        ini_insert(doc, 0, "");
        doc->keep = 1;
        return 0;
    }
    if (!ini_parse(doc, buf, size)) {
        ini_free(doc);
        ini_insert(doc, 0, "");
        doc->keep = 1;
    }
    free(buf);
    return 1;
}

int ini_save(const ini_doc *doc, const wchar_t *path)
{
    if (doc->keep)
        return 0;
    // A file the user marked read-only is refused before anything is written: Windows would
    // refuse the move below, but Wine deletes such a file and moves the new one in.
    DWORD attr = GetFileAttributesW(path);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
        return 0;
    wchar_t dir[MAX_PATH];
    if (!fit(dir, MAX_PATH, L"%ls", path))
        return 0;
    wchar_t *slash = wcsrchr(dir, L'\\');
    if (slash) {
        *slash = 0;
        CreateDirectoryW(dir, 0);
    }
    wchar_t tmp[268];
    if (!fit(tmp, 268, L"%ls.tmp", path))
        return 0;

    FILE *f = _wfopen(tmp, L"wb");
    if (!f)
        return 0;
    static char chunk[65536];  // the UI thread is the only writer
    ini_cursor at = {0, 0};
    int ok = 1;
    for (size_t n; ok && (n = ini_bytes(doc, &at, chunk, sizeof chunk)) > 0;)
        ok = fwrite(chunk, 1, n, f) == n;
    if (fclose(f) != 0 || !ok)
        return 0;  // the next save truncates the leftover
    for (int i = 0; i < 20; i++) {
        if (MoveFileExW(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 1;
        Sleep(50);
    }
    DeleteFileW(tmp);
    return 0;
}

int ini_unreadable(const wchar_t *path)
{
    ini_doc d;
    ini_load(&d, path);
    int keep = d.keep;
    ini_free(&d);
    return keep;
}

void unread_text(const wchar_t *file, wchar_t *out, int cap)
{
    _snwprintf(out, cap, L"No se puede leer %ls: no se sobrescribir\u00e1 hasta que se pueda leer.", file);
    out[cap - 1] = 0;
}

void reread_note(HWND note, const wchar_t *file, int changed)
{
    wchar_t text[128];
    _snwprintf(text, 128,
               changed ? L"%ls ha cambiado fuera de esta ventana y se muestran sus valores; no se ha guardado nada."
                       : L"Ya se puede leer %ls y se muestran sus valores; no se ha guardado nada.",
               file);
    text[127] = 0;
    SetWindowTextW(note, text);
}

void save_failed(HWND owner, const wchar_t *path, int unread)
{
    wchar_t text[400];
    if (unread)
        unread_text(path, text, 400);
    else
        _snwprintf(text, 400, L"No se pudo escribir %ls.", path);
    text[399] = 0;
    MessageBoxW(owner, text, TITLE_MSG, MB_OK | MB_ICONERROR);
}
