#include "drive.h"
#include "project.h"

#include <windows.h>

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

typedef char *(__cdecl *unix_name_fn)(const wchar_t *);

// A Linux program started by Wine: it runs, but gives Wine no exit code to wait for.
static void unix_run(const std::string &cmdline)
{
    std::wstring line = wide(cmdline);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// Within about ms milliseconds, path reaches folder.
static bool reaches(const std::wstring &path, const std::wstring &folder, int ms)
{
    for (int i = 0; i < ms / 100; i++) {
        if (same_file(path, folder))
            return true;
        Sleep(100);
    }
    return false;
}

// Links the letter's dosdevices entry to folder: true once the drive reaches it. ln runs
// unwatched, and on a loaded machine Wine now and then drops such a start: it is run again
// while the entry is not there. An entry another test made at the same moment is left to it.
static bool link_drive(const std::string &target, const std::string &link, const std::wstring &drive,
                       const std::wstring &folder)
{
    std::wstring seen = L"Z:" + wide(link);  // the entry itself, as Windows reaches it
    for (wchar_t &c : seen)
        if (c == L'/')
            c = L'\\';
    for (int tries = 0; tries < 3; tries++) {
        unix_run("/bin/ln -s \"" + target + "\" \"" + link + "\"");
        if (reaches(seen, folder, 10000)) {
            if (reaches(drive, folder, 20000))
                return true;
            unix_run("/bin/rm -f \"" + link + "\"");
            return false;
        }
        if (GetFileAttributesW(seen.c_str()) != INVALID_FILE_ATTRIBUTES)
            return false;
    }
    return false;
}

drive_link::drive_link(const std::wstring &folder)
{
    unix_name_fn unix_name =
        (unix_name_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    char *target = unix_name ? unix_name(folder.c_str()) : nullptr;
    // Letters are taken from the top, away from the drives a machine already has; a letter another
    // test linked at the same moment is seen by its files and passed by.
    for (wchar_t letter = L'W'; letter >= L'M' && root.empty(); letter--) {
        std::wstring drive = std::wstring(1, letter) + L":\\";
        if (GetLogicalDrives() & (1u << (letter - L'A')))
            continue;
        if (!unix_name) {
            if (DefineDosDeviceW(0, drive.substr(0, 2).c_str(), folder.c_str()) && same_file(drive, folder))
                root = drive;
            continue;
        }
        if (!target || n == 0 || n >= MAX_PATH)
            break;
        std::string link = std::string(prefix) + "/dosdevices/" + (char)(letter + 32) + ":";
        if (link_drive(target, link, drive, folder)) {
            root = drive;
            m_link = link;
        }
    }
    if (target)
        HeapFree(GetProcessHeap(), 0, target);
}

drive_link::~drive_link()
{
    if (root.empty())
        return;
    if (m_link.empty()) {
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, root.substr(0, 2).c_str(), nullptr);
        return;
    }
    unix_run("/bin/rm -f \"" + m_link + "\"");
    for (int i = 0; i < 100 && GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES; i++)
        Sleep(100);
}

}  // namespace fixture
