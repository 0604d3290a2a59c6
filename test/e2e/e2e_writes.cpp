// Writes that fail part-way, as a user meets them with the real Tarnwick.exe: the user's data
// is left whole, and what could not be written is written by a later try. The seed reaches
// the user data whole wherever that folder lives.
#include "app.h"
#include "drive.h"
#include "held.h"
#include "project.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

const wchar_t k_seed[] = L"build\\saves\\after-prologue";
const wchar_t k_user[] = L"build\\play\\userdata";
const wchar_t k_side[] = L"build\\play\\seed.tmp";
const wchar_t k_lock[] = L"build\\play\\seed.lock";
const wchar_t k_stage[] = L"build\\play\\userdata\\save.tmp";

// The seed's files, each of its own bytes, so that a cut or mixed file shows.
struct seed_file {
    const wchar_t *rel;
    size_t size;
    char first;
} const k_seed_files[] = {
    {L"save\\slot0.bin", 400000, 'a'},
    {L"save\\slot1.bin", 400000, 'k'},
    {L"system.dat", 3000, 'u'},
};

std::string bytes_of(const seed_file &f)
{
    std::string b(f.size, 0);
    for (size_t i = 0; i < f.size; i++)
        b[i] = (char)(f.first + i % 13);
    return b;
}

void write_seed(const fixture::project &p)
{
    for (const seed_file &f : k_seed_files)
        p.write(std::wstring(k_seed) + L"\\" + f.rel, bytes_of(f));
}

// "Jugar", and the game it starts, to its end as the launcher sees it. The game plays for a
// second, so "En marcha" shows for a poll or two.
bool jugar(const e2e::app &a)
{
    HWND play = GetDlgItem(a.main(), 204);
    drv::click(play);
    return drv::wait_until([&] { return drv::text(play) == L"En marcha"; }, 20000) &&
           drv::wait_until([&] { return drv::text(play) == L"Jugar"; }, 20000);
}

void expect_seeded(const fixture::project &p)
{
    for (const seed_file &f : k_seed_files) {
        std::wstring rel = std::wstring(k_user) + L"\\" + f.rel;
        EXPECT_TRUE(p.read(rel) == bytes_of(f)) << fixture::utf8(rel) << ": " << p.read(rel).size() << " bytes";
    }
    EXPECT_FALSE(p.exists(k_side));
    EXPECT_FALSE(p.exists(k_lock));
    EXPECT_FALSE(p.exists(k_stage));
}

}  // namespace

// What stops the first "Jugar" from seeding, and what ends it.
enum blocker {
    held_seed_file,  // another program holds a seed file open
    full_drive,      // the project is on drive S: (small_drive.sh) with 100 KB left
    full_user_drive,  // the user data is a link to a folder on that drive
    crash_leftover,  // nothing: a seed that never finished left its side folder
    held_lock,       // another launcher is seeding, with its side folder
};

// The seed reaches the user data whole or not at all: a start that cannot copy all of it
// leaves no save behind, the game starts with what is there, and the next start seeds it.
TEST(FailedWrites, SeedArrivesWholeOrNotAtAll)
{
    struct row {
        const char *what;
        blocker block;
    } const k_rows[] = {
        {"a seed file held open by another program", held_seed_file},
#ifndef TARNWICK_NO_SMALL_DRIVE
        {"a drive too small for the seed", full_drive},
        {"user data on another drive too small for the seed", full_user_drive},
#endif
        {"a side folder left by a crash", crash_leftover},
        {"another launcher seeding", held_lock},
    };
    const std::wstring small_root = L"S:\\Quillmere 2", small_user = L"S:\\Partidas", filler = L"S:\\relleno.bin";
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<fixture::project> made;
        if (r.block == full_drive) {
            ASSERT_NE(GetDriveTypeW(L"S:\\"), (UINT)DRIVE_NO_ROOT_DIR) << "drive S: of test/e2e/small_drive.sh";
            fixture::tree_remove(small_root);  // a root an earlier run left on the drive
            DeleteFileW(filler.c_str());
            made.reset(new fixture::project(small_root));
        } else {
            made.reset(new fixture::project);
        }
        const fixture::project &p = *made;
        p.install_game("sleep 1000");  // plays without writing a save
        write_seed(p);
        std::unique_ptr<fixture::folder_link> link;
        if (r.block == full_user_drive) {
            fixture::tree_remove(small_user);
            ASSERT_TRUE(fixture::folder_make(small_user) && fixture::folder_make(p.at(L"build\\play")));
            link.reset(new fixture::folder_link(p.at(k_user), small_user));
            ASSERT_TRUE(link->made());
            ASSERT_TRUE(fixture::other_volumes(p.at(L"build\\play"), p.at(k_user)));
        }
        if (r.block == crash_leftover || r.block == held_lock) {
            p.write(std::wstring(k_side) + L"\\save\\slot0.bin", "cortado");
            p.write(std::wstring(k_side) + L"\\viejo.txt", "de otra semilla");
        }
        if (r.block == held_lock)
            p.write(k_lock, "");
        e2e::app a;
        ASSERT_TRUE(a.start(p.root));
        {
            std::wstring held = r.block == held_seed_file ? p.at(std::wstring(k_seed) + L"\\save\\slot1.bin")
                                : r.block == held_lock    ? p.at(k_lock)
                                                          : std::wstring();
            fixture::held_file holder(held);
            ASSERT_EQ(holder.held(), !held.empty());
            if (r.block == full_drive || r.block == full_user_drive) {
                ULARGE_INTEGER free_bytes;
                ASSERT_TRUE(GetDiskFreeSpaceExW(L"S:\\", &free_bytes, 0, 0));
                ASSERT_TRUE(fixture::file_write(filler, std::string(free_bytes.QuadPart - 100 * 1024, 'f')));
            }
            ASSERT_TRUE(jugar(a));
            EXPECT_EQ(p.records(L"game").size(), 1u);
            if (r.block != crash_leftover) {
                EXPECT_FALSE(p.exists(std::wstring(k_user) + L"\\save"));
                EXPECT_FALSE(p.exists(std::wstring(k_user) + L"\\system.dat"));
                EXPECT_TRUE(p.exists(k_user)) << "the game starts with the user data folder made";
                // removed after a failed copy; another launcher's is left alone
                EXPECT_EQ(p.exists(k_side), r.block == held_lock);
                EXPECT_FALSE(p.exists(k_stage));
            }
        }
        if (r.block != crash_leftover) {
            DeleteFileW(filler.c_str());
            ASSERT_TRUE(jugar(a));
            EXPECT_EQ(p.records(L"game").size(), 2u);
        }
        expect_seeded(p);
        EXPECT_FALSE(p.exists(std::wstring(k_user) + L"\\viejo.txt"));
    }
}

// Players keep their saves on another drive, with a link where the user data folder was. The
// seed reaches that folder all the same, over what a seed cut short left there, and only once.
TEST(Seed, ReachesUserDataKeptOnAnotherDrive)
{
    fixture::project p;
    p.install_game("sleep 1000");
    write_seed(p);
    fixture::tmpfs_folder elsewhere;
    ASSERT_FALSE(elsewhere.path.empty()) << "a folder of the test's own below /dev/shm";
    ASSERT_TRUE(fixture::folder_make(p.at(L"build\\play")));
    fixture::folder_link link(p.at(k_user), elsewhere.path);
    ASSERT_TRUE(link.made());
    ASSERT_TRUE(fixture::other_volumes(p.at(L"build\\play"), p.at(k_user)))
        << "the user data must be on another volume than build\\play";
    p.write(std::wstring(k_stage) + L"\\viejo.bin", "de una semilla cortada");

    e2e::app a;
    ASSERT_TRUE(a.start(p.root));
    ASSERT_TRUE(jugar(a));
    expect_seeded(p);
    EXPECT_FALSE(p.exists(std::wstring(k_user) + L"\\save\\viejo.bin"));
    EXPECT_TRUE(fixture::file_exists(elsewhere.path + L"\\save\\slot0.bin")) << "on the other drive";

    const std::map<std::wstring, std::string> seeded = fixture::tree_state(p.at(k_user));
    ASSERT_TRUE(jugar(a));
    EXPECT_EQ(p.records(L"game").size(), 2u);
    EXPECT_TRUE(fixture::tree_state(p.at(k_user)) == seeded) << "the second start copies nothing";
}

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
