// Start-up steps that read real folders and the environment: interpreter search, the
// cleared game variables and a program path too long for its buffer.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <gtest/gtest.h>

#include <string>

// Each row installs or deletes the packaged interpreter, then puts its folder at the front of PATH
// before paths_init and python_find run again. The packaged copy wins and sets g_bundled to 1.
// Without it, the python.exe in "Otro Python" is taken. The same file in a folder named
// WindowsApps leaves g_python empty.
TEST(PythonSearch, PackagedFirstThenSearchPathWithoutWindowsApps)
{
    fixture::project p;
    std::wstring elsewhere = p.base + L"\\Otro Python";
    std::wstring store = p.base + L"\\WindowsApps";
    fixture::folder_make(elsewhere);
    fixture::folder_make(store);
    // The same interpreter file goes into both folders, so only the folder name separates the
    // second row from the third.
    CopyFileW(fixture::standin_python().c_str(), (elsewhere + L"\\python.exe").c_str(), FALSE);
    CopyFileW(fixture::standin_python().c_str(), (store + L"\\python.exe").c_str(), FALSE);

    wchar_t saved[4096];
    DWORD n = GetEnvironmentVariableW(L"PATH", saved, 4096);
    // GetEnvironmentVariableW returns the needed size when 4096 characters are too few. PATH must
    // have been copied whole, or restoring it at the end would corrupt it.
    ASSERT_TRUE(n > 0 && n < 4096);
    struct row {
        const char *what;
        bool packaged;
        std::wstring path_front;  // put before the system's PATH
        std::wstring want;
        int bundled;
    } const k_rows[] = {
        {"packaged interpreter wins", true, elsewhere, p.at(L"deps\\python\\python.exe"), 1},
        {"found on the search path", false, elsewhere, elsewhere + L"\\python.exe", 0},
        {"the store's alias is refused", false, store, L"", 0},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        if (r.packaged)
            p.install_python();
        else
            DeleteFileW(p.at(L"deps\\python\\python.exe").c_str());
        // The row's folder is searched before every folder of the system's PATH.
        SetEnvironmentVariableW(L"PATH", (r.path_front + L";" + saved).c_str());
        paths_init(p.root.c_str());
        python_find();
        EXPECT_EQ(std::wstring(g_python), r.want);
        EXPECT_EQ(g_bundled, r.bundled);
    }
    // Later tests find PATH as it was before this one.
    SetEnvironmentVariableW(L"PATH", saved);
}

TEST(GameVariables, TwelveAreClearedOthersKept)
{
    static const wchar_t *const k_cleared[] = {
        L"TROV_SEQ", L"TROV_SCRIPT", L"TROV_PRESS", L"TROV_SHOT", L"TROV_SHOT_EVERY", L"TROV_SHOT_DIR",
        L"TROV_PROF15", L"TROV_HITCH", L"TROV_TRACE", L"TROV_CONFIG", L"TROV_GRAPHICS_CONFIG", L"TROV_PAD_LAYOUT",
    };
    // Each of the twelve is given a value, so a zero read after env_clear shows it was removed
    // rather than never set.
    for (const wchar_t *v : k_cleared)
        SetEnvironmentVariableW(v, L"1");
    SetEnvironmentVariableW(L"TROV_FONTS", L"C:\\fonts");
    env_clear();
    wchar_t buf[64];
    for (const wchar_t *v : k_cleared)
        EXPECT_EQ(GetEnvironmentVariableW(v, buf, 64), 0u) << fixture::utf8(v);
    EXPECT_GT(GetEnvironmentVariableW(L"TROV_FONTS", buf, 64), 0u) << "the game start sets this one itself";
}

// The program's own path as the system gives it when it does not fit the buffer: cut, with
// the buffer's size as the result.
namespace {
// Calls of GetModuleFileNameW made in this module go through this import pointer, so swapping it
// redirects them.
extern "C" void *__imp_GetModuleFileNameW;

// Copies size - 1 characters, terminates the buffer, sets ERROR_INSUFFICIENT_BUFFER and returns
// size: with a 260-character path, this happens for any buffer of 260 or fewer.
DWORD WINAPI long_module_path(HMODULE, LPWSTR out, DWORD size)
{
    std::wstring path = L"C:\\" + std::wstring(244, L'c') + L"\\Tarnwick.exe";  // 260 characters
    wcsncpy(out, path.c_str(), size - 1);
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
}  // namespace

TEST(ProgramPath, TooLongIsSaidBeforeEnding)
{
    drv::msgbox_answer box(TITLE_MSG, IDOK, 10000);
    // The real function is put back before any assertion, so a failing ASSERT cannot leave the
    // import swapped for later tests.
    void *real = drv::swap_import(&__imp_GetModuleFileNameW, (void *)long_module_path);
    int code = tarnwick_main(L"", SW_SHOW);
    drv::swap_import(&__imp_GetModuleFileNameW, real);
    // The start-up stops after telling the user, yet exits with 0.
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(box.wait(10000)) << "ended with nothing on screen";
    EXPECT_EQ(box.message(), L"La ruta de la carpeta de Tarnwick es demasiado larga: mu\u00e9vela a una ruta "
                             L"m\u00e1s corta.");
    EXPECT_EQ(g_main, nullptr) << "no window opens";
}
