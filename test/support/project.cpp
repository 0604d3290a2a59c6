#include "project.h"

#include <windows.h>

#include <cwchar>

namespace fixture {

std::wstring quote(const std::wstring &s)
{
    return L"\"" + s + L"\"";
}

bool file_exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string file_text(const std::wstring &path)
{
    std::string bytes;
    return read_file(path, bytes) ? bytes : std::string();
}

// Returns true for a folder already there and false when a file holds the name; otherwise parents
// are made first, stopping at a drive name such as "C:".
bool folder_make(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring up = wtext::parent(path);
    if (!up.empty() && up.back() != L':')
        folder_make(up);
    // ERROR_ALREADY_EXISTS counts as success, as when the folder appears between the check and the
    // call.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool file_write(const std::wstring &path, const std::string &bytes)
{
    folder_make(wtext::parent(path));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    // An empty body skips WriteFile; put stays 0, which matches size 0.
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
    CloseHandle(h);
    return ok && put == bytes.size();
}

// True when nothing is left at path. Read-only is cleared first so delete can work; a child that
// fails to go leaves the folder non-empty, and RemoveDirectoryW then reports false.
static bool remove_once(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return true;
    if (a & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileW(path.c_str()) != 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do
            if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0)
                remove_once(path + L"\\" + fd.cFileName);
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return RemoveDirectoryW(path.c_str()) != 0;
}

// Up to 50 tries 100 ms apart, about five seconds in all, before it gives up silently.
void tree_remove(const std::wstring &path)
{
    // A stand-in that is just ending may still hold a file for a moment.
    for (int i = 0; i < 50 && !remove_once(path); i++)
        Sleep(100);
}

// Keys are paths relative to the top, joined by backslashes; a folder maps to "folder" and a file
// to its 64-bit last write time, a space and its bytes, so a change of time or content changes the
// map.
static void state_below(const std::wstring &dir, const std::wstring &rel, std::map<std::wstring, std::string> &out)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        std::wstring name = rel.empty() ? fd.cFileName : rel + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[name] = "folder";
            state_below(dir + L"\\" + fd.cFileName, name, out);
        } else {
            out[name] = std::to_string(((unsigned long long)fd.ftLastWriteTime.dwHighDateTime << 32) |
                                       fd.ftLastWriteTime.dwLowDateTime) +
                        " " + file_text(dir + L"\\" + fd.cFileName);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::map<std::wstring, std::string> tree_state(const std::wstring &dir)
{
    std::map<std::wstring, std::string> out;
    state_below(dir, std::wstring(), out);
    return out;
}

// A Unix path reaches Wine through drive Z: "/a/b.exe" becomes "Z:\a\b.exe"; any other path only
// has its slashes turned.
std::wstring build_path(const char *built)
{
    std::wstring path = wide(built);
    if (!path.empty() && path[0] == L'/')
        path = L"Z:" + path;
    for (wchar_t &c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

static std::wstring standin(const wchar_t *exe, const char *built)
{
    wchar_t dir[1024];
    DWORD n = GetEnvironmentVariableW(L"TARNWICK_STANDINS", dir, 1024);
    if (n > 0 && n < 1024)
        return std::wstring(dir) + L"\\" + exe;
    return build_path(built);
}

std::wstring standin_python()
{
    return standin(L"python.exe", TARNWICK_STANDIN_PYTHON);
}

std::wstring standin_game()
{
    return standin(L"game_native.exe", TARNWICK_STANDIN_GAME);
}

// The name matches regardless of case and must be followed right away by "=", so "PATH" does not
// match "PATHEXT=x".
bool standin_record::has_env(const wchar_t *name) const
{
    size_t len = wcslen(name);
    for (const std::wstring &e : env)
        if (e.size() > len && e[len] == L'=' && _wcsnicmp(e.c_str(), name, len) == 0)
            return true;
    return false;
}

std::wstring standin_record::env_value(const wchar_t *name) const
{
    size_t len = wcslen(name);
    for (const std::wstring &e : env)
        if (e.size() > len && e[len] == L'=' && _wcsnicmp(e.c_str(), name, len) == 0)
            return e.substr(len + 1);
    return std::wstring();
}

// Percent escapes are two hex digits: "a%20b" gives "a b". A "%" with fewer than two characters
// after it stays as it is; the bytes are then widened by wide.
static std::wstring unescape_value(const std::string &v)
{
    std::string r;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == '%' && i + 2 < v.size()) {
            r += (char)strtoul(v.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            r += v[i];
        }
    }
    return wide(r);
}

// Each whole line is "key value"; unknown keys are skipped, single-valued keys keep the last
// value, and arg, env and spawn collect every line. Only a record that names its program counts.
static bool record_parse(const std::string &text, standin_record &r)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;  // a line still being written
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::wstring value = sp == std::string::npos ? std::wstring() : unescape_value(line.substr(sp + 1));
        if (key == "program")
            r.program = value;
        else if (key == "pid")
            r.pid = wcstoul(value.c_str(), nullptr, 10);
        else if (key == "cmdline")
            r.cmdline = value;
        else if (key == "cwd")
            r.cwd = value;
        else if (key == "arg")
            r.args.push_back(value);
        else if (key == "stdin")
            r.std_in = value;
        else if (key == "stdout")
            r.std_out = value;
        else if (key == "stderr")
            r.std_err = value;
        else if (key == "env")
            r.env.push_back(value);
        else if (key == "spawn")
            r.spawned.push_back(wcstoul(value.c_str(), nullptr, 10));
        else if (key == "exit") {
            r.exited = true;
            r.exit_code = wcstoul(value.c_str(), nullptr, 10);
        }
    }
    return !r.program.empty();
}

// Files are numbered from 1 and reading stops at the first missing number. A file without a
// program is skipped but still uses up its number, which r.n keeps.
std::vector<standin_record> records_read(const std::wstring &root, const wchar_t *program)
{
    std::vector<standin_record> all;
    for (int n = 1;; n++) {
        wchar_t name[64];
        swprintf(name, 64, L"\\standin-records\\%ls-%d.txt", program, n);
        std::string text;
        if (!read_file(root + name, text))
            break;
        standin_record r;
        r.n = n;
        if (record_parse(text, r))
            all.push_back(r);
    }
    return all;
}

project::project()
{
    static long s_count;
    wchar_t temp[MAX_PATH + 1];
    // n is the length without the terminating null, and the trailing backslash is dropped so joins
    // below add exactly one.
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring t(temp, n);
    if (!t.empty() && t.back() == L'\\')
        t.pop_back();
    wchar_t unique[64];
    // Process id, tick count and a counter keep roots of parallel tests and of successive projects
    // in one test apart.
    swprintf(unique, 64, L"\\t%lu-%lu-%ld", GetCurrentProcessId(), GetTickCount(), ++s_count);
    // Every throwaway project shares the "Juegos de José" parent, a name with spaces and a
    // non-ASCII letter.
    base = t + L"\\Juegos de José" + unique;
    root = base + L"\\Quillmere 2";
    folder_make(root + L"\\config");
    // Each script starts empty; a test fills in its scenario later through script.
    script(L"setup.py", std::string());
    script(L"pchtxt.py", std::string());
    script(L"report.py", std::string());
}

// A project over an existing folder is kept: the destructor leaves it in place.
project::project(const std::wstring &root_folder) : base(wtext::parent(root_folder)), root(root_folder), m_keep(true)
{
    folder_make(root + L"\\config");
    script(L"setup.py", std::string());
    script(L"pchtxt.py", std::string());
    script(L"report.py", std::string());
}

project::~project()
{
    if (m_keep)
        return;
    tree_remove(base);
    // RemoveDirectoryW fails on a non-empty folder, so the shared parent stays while another
    // test's folder is in it.
    RemoveDirectoryW(wtext::parent(base).c_str());  // only when no other test's root is left in it
}

std::wstring project::at(const std::wstring &rel) const
{
    return root + L"\\" + rel;
}

void project::write(const std::wstring &rel, const std::string &bytes) const
{
    file_write(at(rel), bytes);
}

std::string project::read(const std::wstring &rel) const
{
    return file_text(at(rel));
}

bool project::exists(const std::wstring &rel) const
{
    return file_exists(at(rel));
}

void project::script(const wchar_t *name, const std::string &scenario) const
{
    write(std::wstring(L"scripts\\") + name, scenario);
}

std::wstring project::install_python() const
{
    std::wstring python = at(L"deps\\python\\python.exe");
    folder_make(at(L"deps\\python"));
    CopyFileW(standin_python().c_str(), python.c_str(), FALSE);
    CopyFileW(standin_game().c_str(), at(L"deps\\python\\game_native.exe").c_str(), FALSE);
    return python;
}

void project::install_game(const std::string &scenario) const
{
    folder_make(at(L"build"));
    CopyFileW(standin_game().c_str(), at(L"build\\game_native.exe").c_str(), FALSE);
    write(L"build\\game.dll", "stand-in game.dll\n");
    // The scenario becomes the content of main.elf.
    write(L"targets\\exefs\\main.elf", scenario);
}

std::wstring project::make_dump(const wchar_t *name, bool fonts) const
{
    // The dump sits beside root, not inside it, and each file's content names the file.
    std::wstring dump = base + L"\\" + name;
    static const wchar_t *k_files[] = {L"exefs\\main", L"exefs\\main.npdm", L"exefs\\sdk", L"exefs\\subsdk0",
                                       L"exefs\\rtld", L"romfs\\data000.cpk", L"romfs\\movie\\intro.usm"};
    for (const wchar_t *f : k_files)
        file_write(dump + L"\\" + f, "stand-in dump file " + utf8(f) + "\n");
    if (fonts)
        file_write(dump + L"\\sysdata\\fonts\\FontStandard.ttf", "stand-in font\n");
    return dump;
}

void project::sample_mods() const
{
    // The set covers a mod with a patch file and an info file, a mixed exefs and romfs mod, a
    // romfs-only mod, a broken patch, an empty folder and a loose patch file straight under mods.
    write(L"mods\\Arranque rápido\\exefs\\speed.pchtxt",
          "@nsobid-0123456789ABCDEF0123456789ABCDEF\n"
          "@flag offset_shift 0x100\n"
          "\n"
          "// Fast Boot\n"
          "@enabled\n"
          "00A1B2C0 1F2003D5\n"
          "00A1B2C4 C0035FD6\n"
          "@stop\n"
          "\n"
          "// Skip intro\n"
          "@disabled\n"
          "0012AB00 20008052\n"
          "@stop\n"
          "\n"
          "@enabled\n"
          "00FFEE00 \"60fps\"\n"
          "@stop\n");
    write(L"mods\\Arranque rápido\\info.txt", "Arranca más rápido y se salta la intro.\r\nPor Núñez.\r\n");
    write(L"mods\\Mezcla\\exefs\\cámara.pchtxt", "// Cámara libre\n@enabled\n00400000 1F2003D5\n@stop\n");
    write(L"mods\\Mezcla\\romfs\\ui\\hud.bntx", "stand-in texture\n");
    write(L"mods\\Texturas HD\\romfs\\gfx\\field.bntx", "stand-in texture\n");
    write(L"mods\\Roto\\exefs\\bad.pchtxt", "// Broken\n@enabled\nthis is not a patch\n@stop\n");
    folder_make(at(L"mods\\Vacío"));
    write(L"mods\\suelto.pchtxt", "// Loose fix\n@enabled\n00500000 1F2003D5\n@stop\n");
}

std::vector<standin_record> project::records(const wchar_t *program) const
{
    return records_read(root, program);
}

void project::usable_mods() const
{
    sample_mods();
    tree_remove(at(L"mods\\Roto"));
    tree_remove(at(L"mods\\Vac\u00edo"));
}

}  // namespace fixture
