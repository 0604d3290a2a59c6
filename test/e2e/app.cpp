/*
 * Starts a copy of the launcher as a separate process in a chosen folder, with an edited
 * environment. It then drives that process's windows from outside: it waits for the main window,
 * opens tool windows by clicking buttons, answers message boxes and flips a mod in the mods tree.
 * Every window lookup is limited to the started process's id. app owns the process and thread
 * handles that launch gets, and it ends a process that is still running when it is destroyed.
 */
#include "app.h"
#include "project.h"

#include <map>

namespace e2e {

std::wstring tarnwick_exe()
{
    return fixture::build_path(TARNWICK_EXE);
}

// The current environment with the changes applied, as a sorted Unicode block.
static std::vector<wchar_t> environment(const env_changes &changes)
{
    // Environment names are compared without regard to case, hence the upper-cased keys; the map
    // also keeps the entries in the sorted order a CreateProcess block expects.
    std::map<std::wstring, std::wstring> vars;  // upper-cased name -> "NAME=VALUE"
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *p = block; *p; p += wcslen(p) + 1) {
        // The search starts after the first character because some entries, such as those for
        // drive folders, begin with '='. The name then includes that '='.
        const wchar_t *eq = wcschr(p + 1, L'=');
        if (!eq)
            continue;
        std::wstring name(p, eq);
        CharUpperBuffW(&name[0], (DWORD)name.size());
        vars[name] = p;
    }
    FreeEnvironmentStringsW(block);
    for (const auto &c : changes) {
        std::wstring name = c.first;
        CharUpperBuffW(&name[0], (DWORD)name.size());
        // A null value removes the variable; otherwise it is set or replaced, whatever the case of
        // the name given.
        if (c.second)
            vars[name] = c.first + L"=" + c.second;
        else
            vars.erase(name);
    }
    std::vector<wchar_t> out;
    for (const auto &v : vars) {
        out.insert(out.end(), v.second.begin(), v.second.end());
        out.push_back(0);
    }
    // A second NUL after the last entry ends the block.
    out.push_back(0);
    return out;
}

bool app::launch(const std::wstring &folder, const std::wstring &args, const env_changes &env)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring exe = folder + L"\\Tarnwick.exe";
    // A second launcher in the same folder, by any name of it, runs the copy already there.
    if (!CopyFileW(tarnwick_exe().c_str(), exe.c_str(), FALSE) && !fixture::file_exists(exe))
        return false;
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!args.empty())
        cmd += L" " + args;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    std::vector<wchar_t> block = environment(env);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // The block is made of wide characters, which CREATE_UNICODE_ENVIRONMENT declares. The process
    // starts with the folder as its working directory.
    return CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          block.data(), folder.c_str(), &si, &m_pi) != 0;
}

bool app::start(const std::wstring &folder, const std::wstring &args, const env_changes &env)
{
    if (!launch(folder, args, env))
        return false;
    // After up to 10 s of start-up idling, this polls for up to 20 s for a visible main window of
    // this process.
    WaitForInputIdle(m_pi.hProcess, 10000);
    drv::wait_until([&] {
        m_main = drv::find_top(L"TarnwickLauncher", nullptr, m_pi.dwProcessId);
        return m_main && IsWindowVisible(m_main);
    }, 20000);
    return m_main != nullptr;
}

bool app::wait_exit(int ms)
{
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, ms) == WAIT_OBJECT_0;
}

DWORD app::exit_code() const
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

HWND app::find(const wchar_t *cls, const wchar_t *title) const
{
    return drv::find_top(cls, title, m_pi.dwProcessId);
}

// The window exists from inside its creation on; the opener is done once the main window is disabled.
HWND app::open_tool(int button, const wchar_t *cls) const
{
    drv::click(GetDlgItem(m_main, button));
    HWND w = nullptr;
    drv::wait_until([&] { return (w = find(cls)) != nullptr && !drv::enabled(m_main); }, 10000);
    return w;
}

HWND app::open_mods() const
{
    HWND w = open_tool(209, L"TarnwickMods");
    // The window counts as ready once it is visible and its child 807 shows some text.
    drv::wait_until([&] { return w && IsWindowVisible(w) && !drv::child_text(w, 807).empty(); }, 15000);
    return w;
}

bool flip_mod(HWND mods)
{
    HWND tree = GetDlgItem(mods, 800);
    std::wstring was = drv::child_text(mods, 807);
    // A space key press and release is posted to tree 800. 0xC0000001 gives the release a repeat
    // count of 1 and sets the previous-state and transition bits, as a real release carries.
    // Success is child 807's text changing within 5 s.
    PostMessageW(tree, WM_KEYDOWN, VK_SPACE, 1);
    PostMessageW(tree, WM_KEYUP, VK_SPACE, 0xC0000001);
    return drv::wait_until([&] { return drv::child_text(mods, 807) != was; }, 5000);
}

HWND app::box(const wchar_t *caption) const
{
    HWND b = nullptr;
    return drv::wait_until([&] { return (b = find(L"#32770", caption)) && IsWindowVisible(b); }, 15000) ? b : nullptr;
}

std::wstring app::answer(const wchar_t *caption, int button) const
{
    HWND box = this->box(caption);
    if (!box)
        return L"<no box>";
    std::wstring t = drv::child_text(box, 0xFFFF);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(box, button));
    return t;
}

app::~app()
{
    if (!m_pi.hProcess)
        return;
    // A process still running is ended with exit code 1, and this waits up to 5 s before the
    // handles are closed.
    if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(m_pi.hProcess, 1);
        WaitForSingleObject(m_pi.hProcess, 5000);
    }
    CloseHandle(m_pi.hProcess);
    CloseHandle(m_pi.hThread);
}

}  // namespace e2e
