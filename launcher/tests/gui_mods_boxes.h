// Message boxes of the mods window, seen on this thread as they open and answered at once:
// each described as its title, icon, buttons and owner, then its text.
#pragma once

#include "tarnwick.h"
#include "driver.h"

#include <string>
#include <vector>

namespace mods_boxes {

inline std::vector<int> &answers()
{
    static std::vector<int> a;
    return a;
}

inline std::vector<std::wstring> &seen()
{
    static std::vector<std::wstring> s;
    return s;
}

inline HHOOK &hook()
{
    static HHOOK h;
    return h;
}

// The boxes met during this command.
inline std::vector<HWND> &met_boxes()
{
    static std::vector<HWND> o;
    return o;
}

inline LRESULT CALLBACK cbt(int code, WPARAM wp, LPARAM lp)
{
    HWND w = (HWND)wp;
    if (code == HCBT_ACTIVATE && drv::first_box(w, met_boxes())) {
        const wchar_t *buttons = GetDlgItem(w, IDCANCEL) && GetDlgItem(w, IDYES) ? L"yes-no-cancel"
                                 : GetDlgItem(w, IDYES)                           ? L"yes-no"
                                                                                  : L"ok";
        std::wstring d = drv::text(w) + L" | " + drv::box_icon(w) + L" | " + buttons +
                         (GetWindow(w, GW_OWNER) == g_mwin ? L"" : L" | not the mods window's") + L"\n" +
                         drv::child_text(w, 0xFFFF);
        seen().push_back(d);
        int button = answers().empty() ? IDCANCEL : answers().front();
        if (!answers().empty())
            answers().erase(answers().begin());
        PostMessageW(w, WM_COMMAND, button, 0);
    }
    return CallNextHookEx(hook(), code, wp, lp);
}

// Sends a command to the mods window; every box it opens is answered with the next button.
// Returns the boxes in the order they opened.
inline std::vector<std::wstring> command(int id, std::vector<int> buttons)
{
    answers() = buttons;
    seen().clear();
    met_boxes().clear();
    hook() = SetWindowsHookExW(WH_CBT, cbt, 0, GetCurrentThreadId());
    SendMessageW(g_mwin, WM_COMMAND, id, 0);
    UnhookWindowsHookEx(hook());
    drv::pump_for(30, loop_msg);
    return seen();
}

// How a box is described.
inline std::wstring box(const wchar_t *title, const wchar_t *icon, const wchar_t *buttons, const std::wstring &text)
{
    return std::wstring(title) + L" | " + icon + L" | " + buttons + L"\n" + text;
}

}  // namespace mods_boxes
