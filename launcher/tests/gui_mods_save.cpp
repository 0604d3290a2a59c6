// Saving the mods switches: profiles, closing questions, a save that fails, the mods folder.
#include "tarnwick.h"
#include "driver.h"
#include "gui_mods_boxes.h"
#include "gui_mods_fixture.h"
#include "held.h"
#include "project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixture::utf8;

using namespace mods_fixture;

int state_image(int i)
{
    return (int)(SendMessageW(g_mtree, TVM_GETITEMSTATE, (WPARAM)g_mi[i].item, TVIS_STATEIMAGEMASK) >> 12);
}

std::string text_of(HWND w) { return utf8(drv::text(w)); }

// While it lives, the process works in `dir`. Wine's shell opens a folder with the first
// explorer.exe of the usual search (the program's folder, then the working folder), so one
// placed in `dir` stands in for it.
struct working_in {
    wchar_t was[MAX_PATH] = {};
    explicit working_in(const std::wstring &dir)
    {
        GetCurrentDirectoryW(MAX_PATH, was);
        SetCurrentDirectoryW(dir.c_str());
    }
    ~working_in() { SetCurrentDirectoryW(was); }
};

using mods_boxes::box;
using boxes = std::vector<std::wstring>;

const wchar_t k_save_q[] = L"\u00bfGuardar los interruptores cambiados (sin recompilar)?";

const char k_head[] =
    "; Code mod switches: which of the mods in mods\\ (emulator .pchtxt / .ips files) are built into the game.\r\n"
    "; Written by the launcher's Mods window, read by scripts\\setup.py (step mods) through scripts\\pchtxt.py.\r\n"
    "; <key> = on | off. A key is a mod (the first folder below mods\\, or a file lying directly in it), a file\r\n"
    "; (its path below mods\\, with /), or a block of a .pchtxt (<file> :: <block title>, or <file> :: #<n>).\r\n"
    "; Not listed = the default: on (a block as its @enabled / @disabled line says). A change needs a rebuild:\r\n"
    "; the Mods window's Apply, or python scripts\\setup.py. A mod switched off also leaves out its romfs\\ files\r\n"
    "; (read by the game at start, no rebuild). [prompts]: the button-prompt mods (BUILDING.md).\r\n"
    "[mods]\r\n";

const char k_patch[] = "// Fix\n@enabled\n00500000 1F2003D5\n@stop\n";

// what the box for switches the file cannot hold says after the names
const std::wstring k_rename = L": config\\mods.ini no admite un nombre que empiece por [, ; o #. Cambia el nombre de ";

}  // namespace

TEST(ModsSaving, ProfileThenCloseWithYes)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    p.write(L"config\\perfiles\\Juego original.ini",
            "; every mod off\n[mods]\nArranque r\xc3\xa1pido = off\nMezcla = off\nRoto = off\n"
            "suelto.pchtxt = off\nVac\xc3\xado = off\nNo existe = off\n");
    p.write(L"config\\perfiles\\Solo HD.ini", "[mods]\ntexturas hd = off\n");
    p.write(L"config\\perfiles\\notas.txt", "not a profile");
    session s(p);
    ASSERT_TRUE(open_mods());
    ASSERT_EQ(SendMessageW(g_mprof, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(g_mprof, CB_GETCURSEL, 0, 0), 0);
    ASSERT_NE(SendMessageW(g_mprof, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)L"Juego original"), CB_ERR);

    SendMessageW(g_mwin, WM_COMMAND, 809, 0);
    EXPECT_EQ(text_of(g_mstatus), "Perfil \xc2\xabJuego original\xc2\xbb: 5 mods ajustados (algunos del perfil no "
                                  "est\xc3\xa1n en mods\\). Pulsa Aplicar para guardarlo (incluye c\xc3\xb3" "digo: "
                                  "recompila).");
    int hd = find("Texturas HD"), arr = find("Arranque r\xc3\xa1pido"), fast =
        find("Arranque r\xc3\xa1pido/exefs/speed.pchtxt :: Fast Boot");
    EXPECT_EQ(g_mi[hd].want, 1);  // not named: kept
    EXPECT_EQ(g_mi[arr].want, 0);
    EXPECT_EQ(state_image(arr), 1);
    EXPECT_EQ(state_image(fast), 2);  // files and blocks keep their boxes

    ASSERT_NE(SendMessageW(g_mprof, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)L"Solo HD"), CB_ERR);
    SendMessageW(g_mwin, WM_COMMAND, 809, 0);
    EXPECT_EQ(text_of(g_mstatus), "Perfil \xc2\xabSolo HD\xc2\xbb: 1 mods ajustados. Pulsa Aplicar para guardarlo "
                                  "(incluye c\xc3\xb3" "digo: recompila).");
    EXPECT_EQ(state_image(hd), 1);

    // a profile that went away
    DeleteFileW(p.at(L"config\\perfiles\\Solo HD.ini").c_str());
    EXPECT_EQ(mods_boxes::command(809, {IDOK}),
              boxes{box(TITLE_MSG, L"error", L"ok", L"No se pudo leer el perfil.")});
    EXPECT_EQ(g_mi[hd].want, 0);

    EXPECT_EQ(mods_boxes::command(806, {IDYES}), boxes{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q)});
    EXPECT_FALSE(g_mwin);
    EXPECT_TRUE(IsWindowEnabled(s.main));
    EXPECT_EQ(p.read(L"config\\mods.ini"), std::string(k_head) + "Arranque r\xc3\xa1pido = off\r\nMezcla = off\r\n"
                                                                 "Roto = off\r\nsuelto.pchtxt = off\r\n"
                                                                 "Texturas HD = off\r\nVac\xc3\xado = off\r\n");
    // the next opening reads the saved switches back
    ASSERT_TRUE(open_mods());
    EXPECT_EQ(g_mi[find("Mezcla")].want, 0);
    EXPECT_STREQ(g_mwant, "none");
    EXPECT_EQ(text_of(g_mstatus), "El juego est\xc3\xa1 compilado sin mods de c\xc3\xb3" "digo.");
}

TEST(ModsSaving, CloseWithChangesCancelAndNo)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    p.write(L"config\\mods.ini", "; mine\r\n[Mods]\r\nmezcla=on ; note\r\n");
    session s(p);
    ASSERT_TRUE(open_mods());
    flip(find("Mezcla"));
    boxes asked{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q)};
    EXPECT_EQ(mods_boxes::command(806, {IDCANCEL}), asked);
    ASSERT_TRUE(g_mwin);
    EXPECT_EQ(mods_boxes::command(IDCANCEL, {IDNO}), asked);  // Escape asks the same
    EXPECT_FALSE(g_mwin);
    EXPECT_EQ(p.read(L"config\\mods.ini"), "; mine\r\n[Mods]\r\nmezcla=on ; note\r\n");
    ASSERT_TRUE(open_mods());
    EXPECT_EQ(g_mi[find("Mezcla")].want, 1);

    // Yes rewrites the line the file already has
    flip(find("Mezcla"));
    EXPECT_EQ(mods_boxes::command(806, {IDYES}), asked);
    EXPECT_FALSE(g_mwin);
    EXPECT_EQ(p.read(L"config\\mods.ini"), "; mine\r\n[Mods]\r\nmezcla= off\r\n");
}

// The save on closing writes nothing over a file that was written since the list: the window
// stays and shows it, keeping its own switch, and the next close saves that switch over it.
TEST(ModsSaving, CloseShowsAFileWrittenSinceTheList)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    flip(find("Mezcla"));
    const std::string theirs = "[mods]\r\nTexturas HD = off\r\n";
    p.write(L"config\\mods.ini", theirs);
    boxes asked{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q)};
    EXPECT_EQ(mods_boxes::command(806, {IDYES}), asked);
    ASSERT_TRUE(g_mwin);
    EXPECT_EQ(drv::text(g_mstatus), L"mods.ini ha cambiado fuera de esta ventana y se muestran sus valores; no se ha "
                                    L"guardado nada.");
    EXPECT_EQ(p.read(L"config\\mods.ini"), theirs);
    EXPECT_EQ(g_mi[find("Texturas HD")].want, 0);
    EXPECT_EQ(g_mi[find("Mezcla")].want, 0);
    EXPECT_EQ(g_mi[find("Mezcla")].built, 1);

    EXPECT_EQ(mods_boxes::command(806, {IDYES}), asked);
    EXPECT_FALSE(g_mwin);
    EXPECT_EQ(p.read(L"config\\mods.ini"), theirs + "Mezcla = off\r\n");
}

TEST(ModsSaving, FailedSaveKeepsTheWindowAndTheChanges)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    // the temporary file cannot be made: the save fails
    fixture::folder_make(p.at(L"config\\mods.ini.tmp"));
    session s(p);
    ASSERT_TRUE(open_mods());
    int mez = find("Mezcla");
    flip(mez);
    boxes failed{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q),
                 box(TITLE_MSG, L"error", L"ok", L"No se pudo escribir " + p.at(L"config\\mods.ini") + L".")};
    EXPECT_EQ(mods_boxes::command(806, {IDYES, IDOK}), failed);
    ASSERT_TRUE(g_mwin);
    EXPECT_FALSE(p.exists(L"config\\mods.ini"));
    EXPECT_EQ(g_mi[mez].want, 0);
    EXPECT_EQ(g_mi[mez].built, 1);

    // once the way is free, the same change is written
    RemoveDirectoryW(p.at(L"config\\mods.ini.tmp").c_str());
    EXPECT_EQ(mods_boxes::command(806, {IDYES}).size(), 1u);
    EXPECT_FALSE(g_mwin);
    EXPECT_EQ(p.read(L"config\\mods.ini"), std::string(k_head) + "Mezcla = off\r\n");
}

// Told when the window opens, and refused with the same words when saved. The holder of the
// file lets go as a save would replace it, so only the refusal keeps the file.
TEST(ModsSaving, UnreadableFileIsNeverReplaced)
{
    const std::wstring told = L"No se puede leer mods.ini: no se sobrescribir\u00e1 hasta que se pueda leer.";
    fixture::project p;
    p.install_python();
    p.sample_mods();
    p.write(L"config\\mods.ini", "[mods]\r\nRoto = off\r\n");
    session s(p);
    // another program holds the file open without sharing it
    fixture::held_file held(p.at(L"config\\mods.ini"));
    ASSERT_TRUE(held.held());
    ASSERT_TRUE(open_mods());
    EXPECT_EQ(drv::text(g_mstatus), told);
    flip(find("Mezcla"));
    EXPECT_EQ(drv::text(g_mstatus), told);
    boxes failed{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q),
                 box(TITLE_MSG, L"error", L"ok",
                     L"No se puede leer " + p.at(L"config\\mods.ini") +
                         L": no se sobrescribir\u00e1 hasta que se pueda leer.")};
    EXPECT_EQ(mods_boxes::command(806, {IDYES, IDOK}), failed);
    EXPECT_TRUE(g_mwin);
    EXPECT_FALSE(held.let_go_for_a_save());
    held.let_go();
    EXPECT_EQ(p.read(L"config\\mods.ini"), "[mods]\r\nRoto = off\r\n");
    EXPECT_FALSE(p.exists(L"config\\mods.ini.tmp"));

    // a file an editor saved as UTF-16 cannot be kept line for line: it is not replaced either
    const std::string utf16("\xff\xfe[\0m\0o\0d\0s\0]\0\r\0\n\0", 18);
    p.write(L"config\\mods.ini", utf16);
    EXPECT_EQ(mods_boxes::command(806, {IDYES, IDOK}), failed);
    EXPECT_EQ(p.read(L"config\\mods.ini"), utf16);
}

// A "[" line would open a section of its own and leave the switches after it outside [mods]:
// that mod's switch is not written, and the user is told which mod it is. Nothing goes on as if
// it had been saved: neither closing nor a rebuild.
TEST(ModsSaving, NameReadAsAHeaderIsNotSaved)
{
    fixture::project p;
    p.install_python();
    p.write(L"mods\\[60FPS] Mod\\exefs\\fps.pchtxt", k_patch);
    p.write(L"mods\\Otro\\exefs\\otro.pchtxt", k_patch);
    session s(p);
    ASSERT_TRUE(open_mods());
    int fps = find("[60FPS] Mod"), otro = find("Otro");
    ASSERT_GE(fps, 0);
    ASSERT_GE(otro, 0);
    flip(fps);
    flip(otro);
    const std::wstring told = L"No se guard\u00f3 el interruptor de \u00ab[60FPS] Mod\u00bb" + k_rename +
                              L"su carpeta en mods\\ y pulsa Actualizar.";
    EXPECT_EQ(mods_boxes::command(806, {IDYES, IDOK}),
              (boxes{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q), box(TITLE_MSG, L"error", L"ok", told)}));
    ASSERT_TRUE(g_mwin);
    EXPECT_EQ(p.read(L"config\\mods.ini"), std::string(k_head) + "Otro = off\r\n");
    EXPECT_EQ(g_mi[otro].built, 0);
    EXPECT_EQ(g_mi[fps].built, 1);
    EXPECT_EQ(g_mi[fps].want, 0);

    // Aplicar tells the same and starts no rebuild; the file gains no second try
    EXPECT_EQ(mods_boxes::command(805, {IDOK}), boxes{box(TITLE_MSG, L"error", L"ok", told)});
    EXPECT_FALSE(g_mproc);
    EXPECT_EQ(p.read(L"config\\mods.ini"), std::string(k_head) + "Otro = off\r\n");

    // read back by the mods tool: Otro off, the other mod as it was
    EXPECT_EQ(mods_boxes::command(806, {IDNO}).size(), 1u);
    ASSERT_FALSE(g_mwin);
    ASSERT_TRUE(open_mods());
    EXPECT_EQ(g_mi[find("Otro")].want, 0);
    EXPECT_EQ(g_mi[find("[60FPS] Mod")].want, 1);
}

// A save whose list fails cannot tell what the file now holds: it saves nothing and keeps the
// user's switches, on closing and on Aplicar, until the tool lists again.
TEST(ModsSaving, FailedListBeforeASaveKeepsTheSwitches)
{
    fixture::project p;
    p.install_python();
    p.sample_mods();
    session s(p);
    ASSERT_TRUE(open_mods());
    flip(find("Mezcla"));
    p.script(L"pchtxt.py", "err boom\nexit 3\n");
    const std::string told = "scripts\\pchtxt.py tree fall\xc3\xb3: ejec\xc3\xbatalo en una consola para ver por "
                             "qu\xc3\xa9. No se ha guardado nada.";
    boxes asked{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q)};
    EXPECT_EQ(mods_boxes::command(806, {IDYES}), asked);
    ASSERT_TRUE(g_mwin);
    EXPECT_EQ(text_of(g_mstatus), told);
    EXPECT_EQ(mods_boxes::command(805, {}), boxes{});
    EXPECT_EQ(text_of(g_mstatus), told);
    EXPECT_FALSE(g_mproc);
    EXPECT_FALSE(p.exists(L"config\\mods.ini"));
    ASSERT_GE(find("Mezcla"), 0);
    EXPECT_EQ(g_mi[find("Mezcla")].want, 0);

    p.script(L"pchtxt.py", "");
    EXPECT_EQ(mods_boxes::command(806, {IDYES}), asked);
    EXPECT_FALSE(g_mwin);
    EXPECT_EQ(p.read(L"config\\mods.ini"), std::string(k_head) + "Mezcla = off\r\n");
}

// Which names the file can hold, each row switched off beside the others and read back by the
// mods tool.
TEST(ModsSaving, NamesThatWouldReadAsHeaderOrCommentAreRefused)
{
    struct row {
        const wchar_t *folder;
        const char *key;
        bool held;
    } const k_rows[] = {
        {L";Mod", ";Mod", false},
        {L"#Mod", "#Mod", false},
        {L" [Mod", " [Mod", false},
        {L" Mod", " Mod", true},
        {L"a=b", "a=b", true},
        {L"v1.2.mod", "v1.2.mod", true},
        {L"\u00d1and\u00fa", "\xc3\x91" "and\xc3\xba", true},
        {L"Mod [x];#", "Mod [x];#", true},
    };
    fixture::project p;
    p.install_python();
    for (const row &r : k_rows)
        p.write(L"mods\\" + std::wstring(r.folder) + L"\\exefs\\p.pchtxt", k_patch);
    session s(p);
    ASSERT_TRUE(open_mods());
    for (const row &r : k_rows) {
        ASSERT_GE(find(r.key), 0) << r.key;
        flip(find(r.key));
    }
    // named in the tree's order
    const std::wstring told = L"No se guardaron los interruptores de \u00ab [Mod\u00bb, \u00ab#Mod\u00bb, "
                              L"\u00ab;Mod\u00bb" + k_rename + L"sus carpetas en mods\\ y pulsa Actualizar.";
    EXPECT_EQ(mods_boxes::command(806, {IDYES, IDOK}),
              (boxes{box(TITLE_ASK, L"question", L"yes-no-cancel", k_save_q), box(TITLE_MSG, L"error", L"ok", told)}));
    std::string file = p.read(L"config\\mods.ini");
    EXPECT_EQ(mods_boxes::command(806, {IDNO}).size(), 1u);
    ASSERT_FALSE(g_mwin);
    ASSERT_TRUE(open_mods());
    for (const row &r : k_rows) {
        EXPECT_EQ(file.find(std::string("\r\n") + r.key + " = off\r\n") != std::string::npos, r.held) << r.key;
        EXPECT_EQ(g_mi[find(r.key)].want, r.held ? 0 : 1) << r.key;
    }
}

TEST(ModsSaving, EscapeClosesWithoutChanges)
{
    fixture::project p;
    p.install_python();
    session s(p);
    ASSERT_TRUE(open_mods());
    SetFocus(g_mtree);
    PostMessageW(g_mtree, WM_KEYDOWN, VK_ESCAPE, 1);
    drv::pump_for(100, loop_msg);
    EXPECT_FALSE(g_mwin);
    EXPECT_TRUE(IsWindowEnabled(s.main));
    EXPECT_FALSE(p.exists(L"config\\mods.ini"));
}

TEST(ModsSaving, ModsFolderIsMadeWhenMissing)
{
    fixture::project p;
    p.install_python();
    // the game stand-in as the folder viewer: it records what it was asked to open and leaves
    std::wstring viewer = p.at(L"visor");
    fixture::folder_make(viewer);
    ASSERT_TRUE(CopyFileW(fixture::standin_game().c_str(), (viewer + L"\\explorer.exe").c_str(), FALSE));
    working_in cwd(viewer);
    session s(p);
    ASSERT_TRUE(open_mods());
    ASSERT_FALSE(p.exists(L"mods"));
    SendMessageW(g_mwin, WM_COMMAND, 803, 0);
    DWORD made = GetFileAttributesW(p.at(L"mods").c_str());
    EXPECT_TRUE(made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY));
    SendMessageW(g_mwin, WM_COMMAND, 803, 0);  // an existing folder is no failure worth telling
    EXPECT_TRUE(g_mwin);
    auto ended = [&] {
        auto runs = p.records(L"game");
        return runs.size() == 2 && runs[0].exited && runs[1].exited;
    };
    ASSERT_TRUE(drv::wait_until(ended, 20000)) << p.records(L"game").size() << " runs";
    for (const fixture::standin_record &r : p.records(L"game")) {
        ASSERT_EQ(r.args.size(), 2u) << utf8(r.cmdline);
        EXPECT_EQ(r.args[1], p.at(L"mods"));
    }
}
