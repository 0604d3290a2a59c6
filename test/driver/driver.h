// Driving the launcher's windows from a test: in the same process (windows made by the
// test itself) or in another one (the real Tarnwick.exe started as a process).
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace drv {

// Pumps this thread's messages through handle (plain dispatch when null) until cond holds
// or ms pass; returns whether cond held.
bool pump_until(const std::function<bool()> &cond, int ms, void (*handle)(MSG *) = nullptr);
void pump_for(int ms, void (*handle)(MSG *) = nullptr);

// Waits without pumping (for windows of another process or thread).
bool wait_until(const std::function<bool()> &cond, int ms);

std::wstring text(HWND w);                    // WM_GETTEXT, works across processes
std::wstring child_text(HWND parent, int id);
HWND child(HWND parent, int id);
bool enabled(HWND w);
SIZE client_size(HWND w);

// Top-level window of a class (and title, when given) belonging to process pid (any when 0).
HWND find_top(const wchar_t *cls, const wchar_t *title = nullptr, DWORD pid = 0);

// A message box seen and answered by a second thread: waits for a "#32770" window with the
// given caption shown by process pid (this process when 0), keeps its text and presses the
// button with the given id. Tests running side by side never answer each other's boxes.
class msgbox_answer {
public:
    msgbox_answer(const wchar_t *caption, int button, int timeout_ms = 15000, DWORD pid = 0);
    ~msgbox_answer();
    bool wait(int ms = 15000);                // the box was seen and answered
    std::wstring message() const;             // its text
private:
    static DWORD WINAPI run(void *self);
    std::wstring caption_;
    int button_;
    int timeout_;
    DWORD pid_;
    HANDLE thread_;
    HANDLE done_;
    std::wstring text_;
    bool seen_;
};

// Clicks a push button of another thread or process and returns at once.
void click(HWND button);

// The icon a message box shows: "error", "warning", "information", "question" or "none".
const wchar_t *box_icon(HWND box);

// For a CBT hook's HCBT_ACTIVATE: true when w is a message box of this thread activated for the
// first time, then kept in met. A box activated again (focus coming back to it) is not a new one,
// nor is a box of another program that this thread's window loses activation to (a test beside
// this one), which the hook hears of too.
bool first_box(HWND w, std::vector<HWND> &met);

// Points one of this program's imports (its __imp_ slot) at another function, so a test can
// make a system call answer as it would in a case the machine cannot produce. Returns what
// the slot held, to put back.
void *swap_import(void **slot, void *to);

}  // namespace drv
