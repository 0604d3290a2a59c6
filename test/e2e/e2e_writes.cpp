// Writes that fail part-way, as a user meets them with the real Tarnwick.exe: the user's data
// is left whole, and what could not be written is written by a later try.
#include "app.h"
#include "project.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A settings file the user marked read-only is never replaced: "Guardar" says it could not
// write it, and the change stays in the window to be saved later.
TEST(FailedWrites, ReadOnlySettingsFileIsKept)
{
    struct row {
        const wchar_t *file;
        std::function<void(const e2e::app &)> change;
    } const k_rows[] = {
        {L"config\\graphics.ini",
         [](const e2e::app &a) {
             HWND mode = GetDlgItem(a.main(), 102);
             SendMessageW(mode, CB_SETCURSEL, 1, 0);
             SendMessageW(a.main(), WM_COMMAND, MAKEWPARAM(102, CBN_SELCHANGE), (LPARAM)mode);
         }},
        {L"config\\controllers.ini", [](const e2e::app &a) { drv::click(GetDlgItem(a.main(), 115)); }},
    };
    const std::string gfx = "; mine\r\nwidth = 1600\r\n", pad = "[general]\r\nrumble = on\r\n";
    for (const row &r : k_rows) {
        SCOPED_TRACE(fixture::utf8(r.file));
        fixture::project p;
        p.install_game();
        p.write(L"config\\graphics.ini", gfx);
        p.write(L"config\\controllers.ini", pad);
        std::string mine = p.read(r.file);
        ASSERT_TRUE(SetFileAttributesW(p.at(r.file).c_str(), FILE_ATTRIBUTE_READONLY));
        e2e::app a;
        ASSERT_TRUE(a.start(p.root));
        r.change(a);
        HWND save = GetDlgItem(a.main(), 203);
        ASSERT_TRUE(drv::wait_until([&] { return drv::enabled(save); }, 5000));
        drv::click(save);
        EXPECT_EQ(a.answer(L"Olvenar Tarnwick", IDOK), L"No se pudo escribir " + p.at(r.file) + L".");
        EXPECT_EQ(p.read(r.file), mine);
        DWORD mark = GetFileAttributesW(p.at(r.file).c_str());
        EXPECT_TRUE(mark != INVALID_FILE_ATTRIBUTES && (mark & FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(p.exists(std::wstring(r.file) + L".tmp"));
        EXPECT_TRUE(drv::enabled(save)) << "the change is still there to save later";
        EXPECT_EQ(drv::text(GetDlgItem(a.main(), 207)), L"Cambios sin guardar (Jugar los guarda antes).");
        SetFileAttributesW(p.at(r.file).c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the project can go
    }
}
