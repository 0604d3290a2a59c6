#include "drive.h"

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

typedef wchar_t *(__cdecl *dos_name_fn)(const char *);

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

}  // namespace fixture
