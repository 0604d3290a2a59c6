// Stand-in for the rebuilt game: main.elf holds the scenario it follows
// (README.md); an empty one plays the default run. "--pad-map N" and
// "--pad-test" act as the controller tools.
#include "standin.h"

#include <windows.h>

#include <cwchar>

// Rewrites controllers.ini with our pad's [device ...] section last,
// replacing an older copy of the same section.
static void pad_map(const wchar_t *player)
{
    // Without a number after --pad-map, player 1 is mapped. The ten buttons are numbered 0..9 in
    // table order, so "zl = button 6".
    std::string who = utf8(player ? player : L"1");
    emit_out("Reasignar mando del jugador " + who + ": Stand-in Pad\n");
    static const char *k_buttons[] = {"a", "b", "x", "y", "l", "r", "zl", "zr", "plus", "minus"};
    std::string section = "[device Stand-in Pad]\r\nguid = 030000005e0400008e02000000007200\r\n";
    int index = 0;
    for (const char *b : k_buttons) {
        emit_out(std::string("Pulsa ") + b + " (8 s)... button " + std::to_string(index) + "\n");
        section += std::string(b) + " = button " + std::to_string(index++) + "\r\n";
    }
    std::wstring ini = g_root + L"\\config\\controllers.ini";
    std::string old, kept;
    read_file(ini, old);
    bool skipping = false;
    size_t at = 0;
    while (at < old.size()) {
        size_t end = old.find('\n', at);
        end = end == std::string::npos ? old.size() : end + 1;
        std::string line = old.substr(at, end - at);
        at = end;
        if (!line.empty() && line[0] == '[')
            skipping = line.compare(0, 21, "[device Stand-in Pad]") == 0;
        if (!skipping)
            kept += line;
    }
    // If the last kept line lacks a newline, one is added so the new section header starts on its
    // own line.
    if (!kept.empty() && kept.back() != '\n')
        kept += "\r\n";
    write_file(ini, kept + section, false);
    emit_out("controllers.ini: [device Stand-in Pad] written\n");
}

static void pad_test()
{
    // Never returns: the process ends only when something outside ends it.
    emit_out("Mandos conectados: 1\n  0: Stand-in Pad\nPulsa botones; cierra esta ventana para terminar.\n");
    Sleep(INFINITE);
}

int wmain(int argc, wchar_t **argv)
{
    wchar_t self[1024];
    DWORD n = GetModuleFileNameW(nullptr, self, 1024);
    // A return of 1024 means the path was cut short, and g_self is then left empty.
    g_self.assign(self, n < 1024 ? n : 0);
    if (sleeper(argc, argv, L"game"))
        return 0;
    g_root = parent(parent(g_self));
    // The call is recorded before the arguments are looked at, so pad-tool runs are counted too.
    record_open(L"game", argc, argv);
    if (argc >= 2 && wcscmp(argv[1], L"--pad-map") == 0) {
        pad_map(argc >= 3 ? argv[2] : nullptr);
        finish(0);
    }
    if (argc >= 2 && wcscmp(argv[1], L"--pad-test") == 0)
        pad_test();
    if (argc < 2) {
        emit_err("usage: game_native.exe <main.elf>\n");
        finish(1);
    }
    g_script = full(argv[1]);
    g_args.assign(argv + 2, argv + argc);
    std::string text;
    if (!read_file(g_script, text)) {
        emit_err("game: cannot open " + utf8(g_script) + "\n");
        finish(1);
    }
    scenario_run(text, "game");
    finish(0);
}
