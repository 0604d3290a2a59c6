// A fresh project root for a test: scripts, stand-ins, dump folder and the
// files the stand-ins leave behind. Roots live under a folder whose name holds
// a blank and non-ASCII letters, as the launcher's users' folders do:
//   %TEMP%\Juegos de José\<unique>\Quillmere 2
// Every path is a wide Windows path.
#pragma once

#include "wtext.h"

#include <map>
#include <string>
#include <vector>

namespace fixture {

using wtext::utf8;
using wtext::wide;
using wtext::read_file;
std::wstring quote(const std::wstring &s);  // "s", for command lines

bool file_exists(const std::wstring &path);
std::string file_text(const std::wstring &path);  // the bytes, or empty when unreadable
bool file_write(const std::wstring &path, const std::string &bytes);  // makes the folders above it
bool folder_make(const std::wstring &path);  // with every missing parent
void tree_remove(const std::wstring &path);
// Every file and folder below dir, by its path relative to dir: a folder as "folder", a file as
// its last write time and its bytes; two states differ when anything below dir was made or changed.
std::map<std::wstring, std::string> tree_state(const std::wstring &dir);

// A file of the build tree (a Unix path) as Wine shows it on drive Z:.
std::wstring build_path(const char *built);

// The built stand-ins. Their build-tree paths are compiled in; the variable
// TARNWICK_STANDINS (a folder holding both) overrides them.
std::wstring standin_python();
std::wstring standin_game();

// One run of a stand-in, read back from <root>\standin-records\<program>-<n>.txt.
struct standin_record {
    int n = 0;  // runs are numbered from 1 in the order they started
    std::wstring program;  // L"python" or L"game"
    unsigned long pid = 0;
    std::wstring cmdline;  // GetCommandLineW, raw
    std::wstring cwd;
    std::vector<std::wstring> args;  // argv, argv[0] first
    std::wstring std_in, std_out, std_err;  // "none", "char", "pipe", "disk" or "unknown"
    std::vector<std::wstring> env;  // "NAME=VALUE" in the block's order
    std::vector<unsigned long> spawned;  // grandchildren started by `spawn`
    bool exited = false;  // false when the run was killed or still runs
    unsigned long exit_code = 0;

    bool has_env(const wchar_t *name) const;  // name compared without regard to case
    std::wstring env_value(const wchar_t *name) const;  // empty when unset
};

std::vector<standin_record> records_read(const std::wstring &root, const wchar_t *program);

class project {
public:
    // Makes the root with scripts\setup.py, scripts\pchtxt.py and
    // scripts\report.py, all empty (each stand-in then does its default).
    project();
    // The same layout in a folder of the caller's choosing, kept when the object goes
    // (the demo project of run.sh); base is the folder's parent.
    explicit project(const std::wstring &root_folder);
    ~project();  // removes everything below the unique folder, unless the caller chose the folder
    project(const project &) = delete;
    project &operator=(const project &) = delete;

    std::wstring base;  // %TEMP%\Juegos de José\<unique>
    std::wstring root;  // base\Quillmere 2

    std::wstring at(const std::wstring &rel) const;  // root\rel
    void write(const std::wstring &rel, const std::string &bytes) const;
    std::string read(const std::wstring &rel) const;
    bool exists(const std::wstring &rel) const;

    void script(const wchar_t *name, const std::string &scenario) const;  // scripts\<name>
    // deps\python\python.exe, with the game stand-in beside it for the
    // build's outputs. Returns the interpreter's path.
    std::wstring install_python() const;
    // The three build outputs: build\game_native.exe (the game stand-in),
    // build\game.dll and targets\exefs\main.elf holding `scenario`.
    void install_game(const std::string &scenario = std::string()) const;
    // A dump folder beside the root (exefs\main, main.npdm, sdk, subsdk0,
    // rtld, romfs\data000.cpk, romfs\...). Returns its path.
    std::wstring make_dump(const wchar_t *name = L"Volcado de Quillmere Ñ", bool fonts = false) const;
    // mods\ with one mod of every kind (README.md of the stand-ins lists them).
    void sample_mods() const;
    // The same without the two unusable mods: a build with every mod switched on succeeds.
    void usable_mods() const;

    std::vector<standin_record> records(const wchar_t *program) const;

private:
    bool m_keep = false;
};

}  // namespace fixture
