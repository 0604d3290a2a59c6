#include "drive.h"
#include "driver.h"
#include "project.h"

#include <windows.h>

#include <functional>


namespace fixture {

bool same_file(const std::wstring &a, const std::wstring &b)
{
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::wstring *paths[2] = {&a, &b};
    for (int i = 0; i < 2; i++) {
        HANDLE h = CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        BOOL ok = GetFileInformationByHandle(h, &info[i]);
        CloseHandle(h);
        if (!ok)
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool other_volumes(const std::wstring &a, const std::wstring &b)
{
    std::wstring from = a + L"\\volume-probe.tmp", to = b + L"\\volume-probe.tmp";
    if (!file_write(from, "probe"))
        return false;
    bool moved = MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
    bool other = !moved && GetLastError() == ERROR_NOT_SAME_DEVICE;
    DeleteFileW((moved ? to : from).c_str());
    return other;
}

typedef wchar_t *(__cdecl *dos_name_fn)(const char *);
typedef char *(__cdecl *unix_name_fn)(const wchar_t *);

std::wstring linked_folder(wchar_t letter)
{
    dos_name_fn dos_name =
        (dos_name_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    char prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    if (!dos_name || n == 0 || n >= MAX_PATH)
        return std::wstring();
    // Wine names a folder by the nearest drive that reaches it: the parent has no drive of its own.
    wchar_t *name = dos_name((std::string(prefix) + "/linked-drives").c_str());
    if (!name)
        return std::wstring();
    std::wstring folder = std::wstring(name) + L"\\" + (wchar_t)(letter | 0x20);
    HeapFree(GetProcessHeap(), 0, name);
    return same_file(std::wstring(1, letter) + L":\\", folder) ? folder : std::wstring();
}

// The Wine prefix's folder name ("tarnwick-wine.XXXXXX"), which tools/wineenv.sh also clears
// from /dev/shm when the run ends.
static std::wstring prefix_name()
{
    wchar_t prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    std::wstring name = n && n < MAX_PATH ? prefix : L"";
    while (!name.empty() && name.back() == L'/')
        name.pop_back();
    size_t cut = name.find_last_of(L'/');
    name = cut == std::wstring::npos ? name : name.substr(cut + 1);
    return name.empty() ? L"tarnwick" : name;
}

tmpfs_folder::tmpfs_folder()
{
    static LONG made;
    std::wstring want = L"Z:\\dev\\shm\\" + prefix_name() + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(InterlockedIncrement(&made));
    if (CreateDirectoryW(want.c_str(), nullptr))
        path = want;
}

tmpfs_folder::~tmpfs_folder()
{
    if (!path.empty())
        tree_remove(path);
}

// A Linux program started by Wine: it runs, but on a loaded machine Wine now and then drops
// such a start, and it gives back no handle to wait on (what it leaves in pi is no handle of
// this process, so none is closed). A process that starts one before its first window or
// screen call never gets its display driver (that call then waits for ever), so the screen is
// asked for first.
static void unix_run(const std::string &cmdline)
{
    ReleaseDC(nullptr, GetDC(nullptr));
    std::wstring line = wide(cmdline);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
}

// Runs cmdline until done() holds, three starts at most, each given ten seconds.
static bool unix_until(const std::string &cmdline, const std::function<bool()> &done)
{
    for (int tries = 0; tries < 3; tries++) {
        unix_run(cmdline);
        if (drv::wait_until(done, 10000))
            return true;
    }
    return false;
}

static std::string unix_path(const std::wstring &path)
{
    unix_name_fn unix_name =
        (unix_name_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char *name = unix_name ? unix_name(path.c_str()) : nullptr;
    if (!name)
        return std::string();
    std::string s = name;
    HeapFree(GetProcessHeap(), 0, name);
    return s;
}

folder_link::folder_link(const std::wstring &link, const std::wstring &target) : m_link(link)
{
    std::string from = unix_path(link), to = unix_path(target);
    if (from.empty() || to.empty() || file_exists(link))
        return;
    // -n: a start that Wine only seemed to drop must not put a second link inside the first
    if (unix_until("/bin/ln -sn \"" + to + "\" \"" + from + "\"", [&] { return same_file(link, target); }))
        m_unix = from;
}

folder_link::~folder_link()
{
    // gone once Windows no longer sees it, which holds while the target is there
    if (made())
        unix_until("/bin/rm -f \"" + m_unix + "\"", [&] { return !file_exists(m_link); });
}

}  // namespace fixture
