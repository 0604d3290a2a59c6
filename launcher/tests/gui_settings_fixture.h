// A project root under "Juegos de José" with a built game, so the launcher opens in the
// settings view; the two INI files are written by each test before the window is made.
#pragma once

#include "driver.h"
#include "tarnwick.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace sfx {

inline std::wstring &root_dir()
{
    static std::wstring dir;
    return dir;
}

inline std::wstring root()
{
    std::wstring &dir = root_dir();
    if (dir.empty()) {
        wchar_t tmp[MAX_PATH], d[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        _snwprintf(d, MAX_PATH, L"%lsJuegos de Jos\u00e9 %lu", tmp, (unsigned long)GetCurrentProcessId());
        d[MAX_PATH - 1] = 0;
        CreateDirectoryW(d, 0);
        dir = std::wstring(d) + L"\\Olvenar \u00f1";
        CreateDirectoryW(dir.c_str(), 0);
        for (const wchar_t *sub : {L"scripts", L"build", L"targets", L"targets\\exefs", L"config"})
            CreateDirectoryW((dir + L"\\" + sub).c_str(), 0);
        for (const wchar_t *f : {L"scripts\\setup.py", L"build\\game_native.exe", L"build\\game.dll",
                                 L"targets\\exefs\\main.elf"}) {
            FILE *h = _wfopen((dir + L"\\" + f).c_str(), L"wb");
            if (h)
                fclose(h);
        }
    }
    return dir;
}

// removes the whole "Juegos de José ..." folder of this process
inline void remove_root()
{
    std::wstring &dir = root_dir();
    if (dir.empty())
        return;
    std::wstring top = dir.substr(0, dir.rfind(L'\\'));
    std::wstring from = top + L'\0';  // the list ends with two NULs
    SHFILEOPSTRUCTW op = {0, FO_DELETE, from.c_str(), 0, FOF_NO_UI, 0, 0, 0};
    SHFileOperationW(&op);
    dir.clear();
}

inline std::wstring ini_path(int f)
{
    return root() + (f ? L"\\config\\controllers.ini" : L"\\config\\graphics.ini");
}

inline std::string read(const std::wstring &p)
{
    FILE *f = _wfopen(p.c_str(), L"rb");
    if (!f)
        return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

inline void write(const std::wstring &p, const std::string &bytes)
{
    FILE *f = _wfopen(p.c_str(), L"wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline void write_ini(int f, const std::string &bytes)
{
    if (bytes == "<missing>")
        DeleteFileW(ini_path(f).c_str());
    else
        write(ini_path(f), bytes);
}

inline FILETIME mtime(const std::wstring &p)
{
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &a);
    return a.ftLastWriteTime;
}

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
    HWND w = 0;

    void open(const std::string &graphics, const std::string &controllers)
    {
        write_ini(0, graphics);
        write_ini(1, controllers);
        ASSERT_TRUE(startup(root().c_str(), L"Tarnwick.exe"));
        ASSERT_EQ(g_mode, 0);
        w = main_create(SW_SHOW);
        ASSERT_TRUE(w);
        drv::pump_for(100, loop_msg);
    }

    static void TearDownTestSuite() { remove_root(); }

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
