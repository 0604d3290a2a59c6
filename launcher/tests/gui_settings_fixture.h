// A project root under "Juegos de José" with a built game, so the launcher opens in the
// settings view; the two INI files are written by each test before the window is made.
#pragma once

#include "driver.h"
#include "project.h"
#include "tarnwick.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sfx {

inline bool same_time(FILETIME a, FILETIME b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A message box of this process answered by a second thread (boxes of test programs running
// side by side are left alone): keeps its text and presses the given button.
class box_answer {
public:
    box_answer(const wchar_t *caption, int button) : caption_(caption), button_(button)
    {
        thread_ = CreateThread(0, 0, run, this, 0, 0);
    }
    ~box_answer()
    {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    bool wait()
    {
        WaitForSingleObject(thread_, 20000);
        return seen_;
    }
    std::wstring message() const { return text_; }

private:
    static DWORD WINAPI run(void *self)
    {
        box_answer *a = (box_answer *)self;
        HWND box = 0;
        drv::wait_until([&] {
            box = drv::find_top(L"#32770", a->caption_.c_str(), GetCurrentProcessId());
            return box && IsWindowVisible(box);
        }, 15000);
        if (box) {
            a->text_ = drv::child_text(box, 0xFFFF);
            a->seen_ = true;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(a->button_, BN_CLICKED), (LPARAM)GetDlgItem(box, a->button_));
        }
        return 0;
    }
    std::wstring caption_;
    int button_;
    HANDLE thread_;
    std::wstring text_;
    bool seen_ = false;
};

// The settings view over the given files; destroyed, with the statics it leaves, at the end.
class view : public testing::Test {
protected:
    std::unique_ptr<fixture::project> p;
    HWND w = 0;

    std::wstring ini_path(int f) const
    {
        return p->at(f ? L"config\\controllers.ini" : L"config\\graphics.ini");
    }

    std::string read_ini(int f) const
    {
        std::string bytes;
        return fixture::read_file(ini_path(f), bytes) ? bytes : "<missing>";
    }

    void write_ini(int f, const std::string &bytes) const
    {
        if (bytes == "<missing>")
            DeleteFileW(ini_path(f).c_str());
        else
            ASSERT_TRUE(fixture::file_write(ini_path(f), bytes));
    }

    FILETIME mtime(int f) const
    {
        WIN32_FILE_ATTRIBUTE_DATA a = {};
        GetFileAttributesExW(ini_path(f).c_str(), GetFileExInfoStandard, &a);
        return a.ftLastWriteTime;
    }

    void open(const std::string &graphics, const std::string &controllers)
    {
        p.reset(new fixture::project);
        p->install_game();
        write_ini(0, graphics);
        write_ini(1, controllers);
        ASSERT_TRUE(startup(p->root.c_str(), L"Tarnwick.exe"));
        ASSERT_EQ(g_mode, 0);
        w = main_create(SW_SHOW);
        ASSERT_TRUE(w);
        drv::pump_for(100, loop_msg);
    }

    void TearDown() override
    {
        if (w && IsWindow(w))
            DestroyWindow(w);
        g_tip = 0;
        g_proc = 0;
        drv::pump_for(50, loop_msg);
    }

    // what the user sees in a row: a list's text, an edit's text, a slider's label, a box's state
    static std::wstring shown(int row)
    {
        const setting_row &r = g_s[row];
        if (r.kind == kind_slider)
            return drv::text(r.val);
        if (r.kind == kind_check)
            return SendMessageW(r.ctl, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"on" : L"off";
        return drv::text(r.ctl);
    }

    // a list choice made as the user makes it: the selection and its notification
    void choose(HWND combo, int index)
    {
        SendMessageW(combo, CB_SETCURSEL, index, 0);
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), (LPARAM)combo);
    }

    void slide(int row, int pos)
    {
        SendMessageW(g_s[row].ctl, TBM_SETPOS, TRUE, pos);
        SendMessageW(w, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, pos), (LPARAM)g_s[row].ctl);
    }

    void click(HWND c)
    {
        SendMessageW(c, BM_CLICK, 0, 0);
    }

    COLORREF text_colour(HWND ctl)
    {
        HDC dc = GetDC(ctl);
        SendMessageW(w, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)ctl);
        COLORREF c = GetTextColor(dc);
        ReleaseDC(ctl, dc);
        return c;
    }
};

}  // namespace sfx
