// Holds the Wine desktop open for a whole test run. Wine starts the desktop process on the
// first window and ends it once no program uses the desktop; a test that happens to start it
// hands it its output pipe, and with other tests keeping the desktop busy, CTest then waits
// for that pipe long after the test has ended. Started first, with no pipe, this keeps the
// one desktop process free of any test's output until wineserver ends the run. It makes the
// file named on its command line once the desktop is there.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmd, int)
{
    GetDesktopWindow();
    HANDLE f = CreateFileW(cmd, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    Sleep(INFINITE);
    return 0;
}
