// The project as every launcher on this PC knows it: by what its root folder is (volume serial
// number and file index), never by how a path to it is spelled. Kernel objects named from that
// identity let the launchers of one project take turns: one run of the build script, the game
// or a tool console at a time, and the game's log written only by the run it belongs to.
#include "tarnwick.h"

#include <stdio.h>
#include <string.h>

struct file_key {
    DWORD serial, high, low;
};

// Held by a launcher's UI thread while its build script runs, and for the moment of any start.
// A launcher that dies lets go of it with its process.
static HANDLE g_runlock;
static int g_runheld;  // times this thread holds it (a mutex counts its owner's waits)
// Held around starting the game's log afresh and around writing an exit line into it.
static HANDLE g_loglock;
static int g_logheld;
static HANDLE g_logmap;
static LONG g_ownstarts;                         // the count when no launcher can share one
static volatile LONG *g_logstarts = &g_ownstarts;  // fresh starts of the game's log, by every launcher

enum { log_wait_ms = 5000 };

// What each kind of start says when another launcher's build runs, and when the project's game
// runs (a tool console may start beside the game, as it always could).
static const wchar_t *const k_building[] = {
    L"Otra ventana de Tarnwick est\u00e1 compilando el juego: espera a que termine antes de compilar de nuevo.",
    L"Otra ventana de Tarnwick est\u00e1 compilando el juego: espera a que termine antes de jugar.",
    L"Otra ventana de Tarnwick est\u00e1 compilando el juego: espera a que termine antes de probar o reasignar "
    L"el mando.",
};
static const wchar_t *const k_playing[] = {
    L"El juego est\u00e1 en marcha: ci\u00e9rralo antes (la recompilaci\u00f3n reemplaza build\\game.dll).",
    L"El juego ya est\u00e1 en marcha (desde otra ventana de Tarnwick o una consola del mando): ci\u00e9rralo antes "
    L"de volver a jugar.",
    0,
};

static int key_of(const wchar_t *path, file_key *k)
{
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION i;
    int ok = GetFileInformationByHandle(h, &i) != 0;
    CloseHandle(h);
    if (ok) {
        k->serial = i.dwVolumeSerialNumber;
        k->high = i.nFileIndexHigh;
        k->low = i.nFileIndexLow;
    }
    return ok;
}

int same_file(const wchar_t *a, const wchar_t *b)
{
    file_key ka, kb;
    return key_of(a, &ka) && key_of(b, &kb) && !memcmp(&ka, &kb, sizeof ka);
}

static void project_close()
{
    for (; g_runheld > 0; g_runheld--)
        ReleaseMutex(g_runlock);
    if (g_logheld)
        ReleaseMutex(g_loglock);
    g_logheld = 0;
    if (g_logstarts != &g_ownstarts)
        UnmapViewOfFile((void *)g_logstarts);
    g_logstarts = &g_ownstarts;
    HANDLE *objects[] = {&g_runlock, &g_loglock, &g_logmap};
    for (HANDLE *h : objects) {
        if (*h)
            CloseHandle(*h);
        *h = 0;
    }
}

// "Local\Tarnwick-<serial>-<index>-<what>", in this session's namespace; null (an object of this
// launcher alone) for a root whose identity cannot be read: it then keeps its own runs apart, as
// it always did.
static const wchar_t *object_name(wchar_t *out, const file_key *k, const wchar_t *what)
{
    if (!k)
        return 0;
    _snwprintf(out, 64, L"Local\\Tarnwick-%08lX-%08lX%08lX-%ls", (unsigned long)k->serial, (unsigned long)k->high,
               (unsigned long)k->low, what);
    out[63] = 0;
    return out;
}

void project_open()
{
    project_close();
    file_key key, *k = key_of(g_root, &key) ? &key : 0;
    wchar_t name[64];
    g_runlock = CreateMutexW(0, FALSE, object_name(name, k, L"run"));
    g_loglock = CreateMutexW(0, FALSE, object_name(name, k, L"log"));
    // A new section is all zeros: no start yet.
    g_logmap = CreateFileMappingW(INVALID_HANDLE_VALUE, 0, PAGE_READWRITE, 0, sizeof(LONG),
                                  object_name(name, k, L"starts"));
    void *view = g_logmap ? MapViewOfFile(g_logmap, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)) : 0;
    if (view)
        g_logstarts = (volatile LONG *)view;
}

int run_claim(HWND owner, run_kind what)
{
    DWORD w = g_runlock ? WaitForSingleObject(g_runlock, 0) : WAIT_FAILED;
    // Abandoned: the launcher that held it ended without letting go, and its build with it.
    int held = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    if (held)
        g_runheld++;
    const wchar_t *why = 0;
    if (w == WAIT_TIMEOUT)
        why = k_building[what];
    else if (k_playing[what] && game_running())
        why = k_playing[what];
    if (!why)
        return 1;
    if (held)
        run_release();
    MessageBoxW(owner, why, TITLE_MSG, MB_OK | MB_ICONINFORMATION);
    return 0;
}

void run_release()
{
    if (g_runheld <= 0)
        return;
    g_runheld--;
    ReleaseMutex(g_runlock);
}

int run_check(HWND owner, run_kind what)
{
    if (!run_claim(owner, what))
        return 0;
    run_release();
    return 1;
}

LONG log_hold()
{
    DWORD w = g_loglock ? WaitForSingleObject(g_loglock, log_wait_ms) : WAIT_FAILED;
    g_logheld = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    return g_logheld || !g_loglock ? *g_logstarts : -1;
}

void log_release(int began)
{
    if (began)
        InterlockedIncrement(g_logstarts);
    if (g_logheld)
        ReleaseMutex(g_loglock);
    g_logheld = 0;
}
