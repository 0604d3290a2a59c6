// Stand-in for the packaged Python: it never runs Python. The "script" it is
// given holds a scenario (README.md), and an empty script gets the script's
// usual behaviour: setup.py builds, pchtxt.py tree lists mods, report.py
// writes the report archive.
#include "standin.h"

#include <windows.h>

#include <cwchar>

static const char *fallback_for(const std::wstring &script)
{
    std::string name = lower(utf8(script.substr(script.find_last_of(L"\\/") + 1)));
    if (name == "setup.py")
        return "build";
    if (name == "pchtxt.py")
        return "tree";
    if (name == "report.py")
        return "report";
    return nullptr;
}

int wmain(int argc, wchar_t **argv)
{
    wchar_t self[1024];
    DWORD n = GetModuleFileNameW(nullptr, self, 1024);
    g_self.assign(self, n < 1024 ? n : 0);
    if (sleeper(argc, argv, L"python"))
        return 0;

    // Interpreter options come before the script, as in "-u" and "-I".
    int i = 1;
    while (i < argc && argv[i][0] == L'-') {
        if (wcscmp(argv[i], L"--version") == 0 || wcscmp(argv[i], L"-V") == 0) {
            emit_out("Python 3.12.0 (stand-in)\n");
            return 0;
        }
        i++;
    }
    if (i < argc) {
        g_script = full(argv[i]);
        g_root = parent(parent(g_script));
        g_args.assign(argv + i + 1, argv + argc);
    } else {
        g_root = full(L".");
    }
    record_open(L"python", argc, argv);
    std::string text;
    if (g_script.empty() || !read_file(g_script, text)) {
        emit_err("python: can't open file '" + utf8(g_script) + "': [Errno 2] No such file or directory\n");
        finish(2);
    }
    scenario_run(text, fallback_for(g_script));
    finish(0);
}
