// Lays out the demo project of run.sh: a project root with its scripts, the Python and
// game stand-ins, a dump folder beside it and sample mods. Usage: mkdemo <root folder> [built]
#include "project.h"

#include <stdio.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: mkdemo <root folder> [built]\n");
        return 2;
    }
    fixture::project p(argv[1]);
    p.install_python();
    std::wstring dump = p.make_dump(L"Volcado de Quillmere", true);
    p.sample_mods();
    // The two unusable sample mods start switched off, so the demo build goes through.
    p.write(L"config\\mods.ini", "[mods]\r\nRoto=off\r\nVac\xc3\xado=off\r\n");
    if (argc > 2 && !wcscmp(argv[2], L"built")) {
        p.install_game();
        std::string json = fixture::utf8(dump);
        for (size_t i = 0; (i = json.find('\\', i)) != std::string::npos; i += 2)
            json.insert(i, 1, '\\');
        p.write(L"build\\setup_state.json", "{\n  \"dump\": \"" + json + "\",\n  \"mods\": \"none\"\n}\n");
    }
    wprintf(L"%ls\n", dump.c_str());
    return 0;
}
