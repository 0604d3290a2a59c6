// The real launcher as a process: copied into a folder, started with chosen arguments
// and environment, its main window found, and ended when the test is done with it.
#pragma once

#include "driver.h"

#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The built Tarnwick.exe as a Windows path.
std::wstring tarnwick_exe();

// name = value to set, or name with a null value to remove, in the launcher's environment.
typedef std::vector<std::pair<std::wstring, const wchar_t *>> env_changes;

class app {
public:
    app() = default;
    ~app();  // ends the process when it still runs
    app(const app &) = delete;
    app &operator=(const app &) = delete;

    // Copies Tarnwick.exe into folder (unless a running copy is there) and starts it there with
    // args; waits for its main window.
    bool start(const std::wstring &folder, const std::wstring &args = L"", const env_changes &env = {});
    // The same start without waiting for any window.
    bool launch(const std::wstring &folder, const std::wstring &args = L"", const env_changes &env = {});
    bool wait_exit(int ms);  // the process ended within ms
    DWORD exit_code() const;
    HWND main() const { return m_main; }
    DWORD pid() const { return m_pi.dwProcessId; }
    // A top-level window of the launcher with this class and, when given, this title.
    HWND find(const wchar_t *cls, const wchar_t *title = nullptr) const;
    // The tool window of this class that the settings view's button opens, once the main window
    // is disabled for it (within 10 s, else null).
    HWND open_tool(int button, const wchar_t *cls) const;
    // The mods window, once its list is shown (null when it did not open).
    HWND open_mods() const;
    // The message box with this caption that the launcher shows, once it shows it (within 15 s,
    // else null), left to wait for the user.
    HWND box(const wchar_t *caption) const;
    // The text of that box (else "<no box>"), answered by button.
    std::wstring answer(const wchar_t *caption, int button) const;

private:
    PROCESS_INFORMATION m_pi = {};
    HWND m_main = nullptr;
};

// Space on the selected entry of the mods window's tree, as a user switches it: true once the
// window's status tells of the change.
bool flip_mod(HWND mods);

}  // namespace e2e
