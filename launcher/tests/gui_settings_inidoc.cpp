// INI document against the real file system: loading, replacing through a temporary file,
// and the files that must never be replaced (locked, unreadable, holding NUL bytes).
#include "tarnwick.h"

#include "held.h"
#include "project.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

std::wstring g_dir;  // a project root under a folder whose name holds a blank and non-ASCII letters

std::wstring make_root()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    wchar_t dir[MAX_PATH];
    _snwprintf(dir, MAX_PATH, L"%lsJuegos de Jos\u00e9 %lu", tmp, (unsigned long)GetCurrentProcessId());
    dir[MAX_PATH - 1] = 0;
    CreateDirectoryW(dir, 0);
    return dir;
}

std::wstring path_of(const wchar_t *rel)
{
    if (g_dir.empty())
        g_dir = make_root();
    return g_dir + L"\\" + rel;
}

std::string read_file(const std::wstring &p)
{
    std::string s;
    return fixture::read_file(p, s) ? s : "<missing>";
}

void write_file(const std::wstring &p, const std::string &bytes)
{
    ASSERT_TRUE(fixture::file_write(p, bytes));
}

bool exists(const std::wstring &p)
{
    return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

#ifdef TARNWICK_CORPUS
std::vector<std::wstring> corpus_files()
{
    std::vector<std::wstring> out;
    wchar_t pat[MAX_PATH];
    _snwprintf(pat, MAX_PATH, L"%hs/ini/*.ini", TARNWICK_CORPUS);
    pat[MAX_PATH - 1] = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pat, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        wchar_t full[MAX_PATH];
        _snwprintf(full, MAX_PATH, L"%hs/ini/%ls", TARNWICK_CORPUS, fd.cFileName);
        full[MAX_PATH - 1] = 0;
        out.push_back(full);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}
#endif

}  // namespace

#ifdef TARNWICK_CORPUS
TEST(IniFile, CorpusLoadsAndSavesByteForByte)
{
    std::vector<std::wstring> files = corpus_files();
    ASSERT_GE(files.size(), 30u);
    for (const std::wstring &src : files) {
        std::string bytes = read_file(src);
        std::wstring p = path_of(L"config\\round.ini");
        write_file(p, bytes);
        ini_doc d;
        ASSERT_EQ(ini_load(&d, p.c_str()), 1);
        DeleteFileW(p.c_str());
        EXPECT_EQ(ini_save(&d, p.c_str()), 1);
        ini_free(&d);
        EXPECT_TRUE(read_file(p) == bytes) << testing::PrintToString(src);
        EXPECT_FALSE(exists(p + L".tmp"));
    }
}
#endif

TEST(IniFile, MissingFileIsCreatedWithItsFolder)
{
    std::wstring dir = path_of(L"nuevo");
    std::wstring p = dir + L"\\controllers.ini";
    ASSERT_FALSE(exists(dir));
    ini_doc d;
    EXPECT_EQ(ini_load(&d, p.c_str()), 0);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.crlf, 1);
    EXPECT_EQ(d.keep, 0);
    ini_set(&d, "general", "rumble", 1, "off");
    EXPECT_EQ(ini_save(&d, p.c_str()), 1);
    ini_free(&d);
    EXPECT_EQ(read_file(p), "[general]\r\nrumble = off\r\n");
}

TEST(IniFile, OnlyOneFolderLevelIsCreated)
{
    std::wstring p = path_of(L"falta\\tambi\u00e9n\\graphics.ini");
    ini_doc d;
    EXPECT_EQ(ini_load(&d, p.c_str()), 0);
    ini_set(&d, nullptr, "vsync", 0, "on");
    EXPECT_EQ(ini_save(&d, p.c_str()), 0);
    ini_free(&d);
    EXPECT_FALSE(exists(p));
}

TEST(IniFile, EmptyFileLoads)
{
    std::wstring p = path_of(L"config\\empty.ini");
    write_file(p, "");
    ini_doc d;
    EXPECT_EQ(ini_load(&d, p.c_str()), 1);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.crlf, 1);
    ini_set(&d, nullptr, "vsync", 0, "on");
    EXPECT_EQ(ini_save(&d, p.c_str()), 1);
    ini_free(&d);
    EXPECT_EQ(read_file(p), "vsync = on\r\n");
}

TEST(IniFile, LockedTargetIsLeftIntact)
{
    std::wstring p = path_of(L"config\\locked.ini");
    write_file(p, "a = 1\r\n");
    ini_doc d;
    ASSERT_EQ(ini_load(&d, p.c_str()), 1);
    ini_set(&d, nullptr, "a", 0, "2");
    // another program holds the file open without letting it be replaced
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(ini_save(&d, p.c_str()), 0);
    ULONGLONG ms = GetTickCount64() - t0;
    CloseHandle(h);
    ini_free(&d);
    EXPECT_GE(ms, 900u);
    EXPECT_LE(ms, 3000u);
    EXPECT_FALSE(exists(p + L".tmp"));
    EXPECT_EQ(read_file(p), "a = 1\r\n");
}

// A file that exists but cannot be read must not be taken for a missing one and replaced
// by a file holding only the changed keys.
TEST(IniFile, UnreadableFileIsNeverReplaced)
{
    std::wstring p = path_of(L"config\\busy.ini");
    const std::string mine = "; my own notes\r\nvsync = off\r\nwidth = 1600\r\n";
    write_file(p, mine);
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, 0, 0);  // no sharing at all
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ini_doc d;
    EXPECT_EQ(ini_load(&d, p.c_str()), 0);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.keep, 1);
    ini_set(&d, nullptr, "vsync", 0, "on");
    CloseHandle(h);  // even once it could be replaced, this document must not replace it
    EXPECT_EQ(ini_save(&d, p.c_str()), 0);
    ini_free(&d);
    EXPECT_EQ(read_file(p), mine);
    EXPECT_FALSE(exists(p + L".tmp"));
}

TEST(IniFile, FileWithNulBytesIsNeverReplaced)
{
    std::wstring p = path_of(L"config\\utf16.ini");
    // what an editor leaves when it saves the file as UTF-16
    const std::string mine("\xff\xfe" "a\0 \0=\0 \0" "1\0\r\0\n\0", 18);
    write_file(p, mine);
    ini_doc d;
    EXPECT_EQ(ini_load(&d, p.c_str()), 1);
    char out[16] = "none";
    EXPECT_EQ(ini_get(&d, nullptr, "a", 0, out, 16), 0);
    ini_set(&d, nullptr, "a", 0, "2");
    EXPECT_EQ(ini_save(&d, p.c_str()), 0);
    ini_free(&d);
    EXPECT_EQ(read_file(p), mine);
}

TEST(IniFile, FolderInPlaceOfTheFileIsNeverReplaced)
{
    std::wstring p = path_of(L"config\\carpeta.ini");
    CreateDirectoryW(path_of(L"config").c_str(), 0);
    CreateDirectoryW(p.c_str(), 0);
    fixture::held_file held(p);  // tells whether the save gets as far as its temporary file
    ASSERT_TRUE(held.held());
    ini_doc d;
    EXPECT_EQ(ini_load(&d, p.c_str()), 0);
    EXPECT_EQ(d.keep, 1);
    ini_set(&d, nullptr, "vsync", 0, "on");
    EXPECT_EQ(ini_save(&d, p.c_str()), 0);
    ini_free(&d);
    EXPECT_FALSE(held.let_go_for_a_save());
    DWORD a = GetFileAttributesW(p.c_str());
    EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(exists(p + L".tmp"));
}

// A byte-order mark at the head of a real file stays there when a key is set behind it.
TEST(IniFile, ByteOrderMarkStaysAtTheHead)
{
    std::wstring p = path_of(L"config\\marca.ini");
    write_file(p, "\xEF\xBB\xBF[general]\r\nrumble = on\r\n");
    ini_doc d;
    ASSERT_EQ(ini_load(&d, p.c_str()), 1);
    ini_set(&d, "general", "rumble", 1, "off");
    ini_set(&d, "general", "layout", 1, "auto");
    EXPECT_EQ(ini_save(&d, p.c_str()), 1);
    ini_free(&d);
    EXPECT_EQ(read_file(p), "\xEF\xBB\xBF[general]\r\nrumble = off\r\nlayout = auto\r\n");
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int r = RUN_ALL_TESTS();
    if (!g_dir.empty()) {
        wchar_t from[MAX_PATH + 2] = {0};
        wcsncpy(from, g_dir.c_str(), MAX_PATH);
        SHFILEOPSTRUCTW op = {0, FO_DELETE, from, 0, FOF_NO_UI, 0, 0, 0};
        SHFileOperationW(&op);
    }
    return r;
}
