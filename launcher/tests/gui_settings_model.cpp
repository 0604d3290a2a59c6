// Settings model in the real window: what a stored text shows, what a save writes (and what it
// leaves alone), refusals and failed writes.
#include "gui_settings_fixture.h"
#include "held.h"

#include <string>

using SettingsModel = sfx::view;

namespace {

struct read_case {
    int file;  // 0 graphics.ini, 1 controllers.ini [general]
    const char *line;
    int row;
    const wchar_t *shows;
};

const read_case k_reads[] = {
    {0, "renderer = GL", row_renderer, L"OpenGL (antiguo, solo NVIDIA)"},
    {0, "renderer = Vulkan", row_renderer, L"Vulkan (recomendado)"},
    {0, "vsync = adaptive", row_vsync, L"Reloj del programa (60 Hz)"},
    {0, "", row_vsync, L"Autom\u00e1tico (seg\u00fan la frecuencia)"},
    {1, "layout = Label", row_layout, L"Por letra impresa"},
    {1, "layout = xyz", row_layout, L"Por posici\u00f3n (Switch)"},
    {0, "anisotropic_filtering = 16x", row_aniso, L"16x"},
    {0, "anisotropic_filtering = 3", row_aniso, L"Valor del juego"},
    {0, "width = 99999", row_width, L"1280"},
    {0, "width = 1600", row_width, L"1600"},
    {0, "height = abc", row_height, L"720"},
    {0, "resolution_scale = 1.23", row_scale, L"1.23x   (1574 x 886)"},
    {0, "resolution_scale = -2", row_scale, L"1.00x   (1280 x 720)"},
    {0, "resolution_scale = abc", row_scale, L"1.00x   (1280 x 720)"},
    {0, "frame_rate = 144", row_fps, L"144 fps"},
    {1, "rumble = false", row_rumble, L"off"},
    {1, "rumble = NO", row_rumble, L"off"},
    {1, "rumble = yes", row_rumble, L"on"},
    {1, "rumble =", row_rumble, L"on"},
    {0, "frame_time_overlay = true", row_overlay, L"off"},
    {0, "frame_time_overlay = 1", row_overlay, L"on"},
    {0, "aspect = stretch ; wide screen", row_aspect, L"Mantener 16:9 (barras negras)"},
    {0, "aspect = stretch", row_aspect, L"Estirar a la ventana"},
    {1, "layout = labels ; mine", row_layout, L"Por letra impresa"},
    {1, "deadzone = 0.10", row_deadzone, L"10 %"},
    {1, "rumble_strength = 7", row_strength, L"700 %"},
};

const wchar_t k_unread_gfx[] = L"No se puede leer graphics.ini: no se sobrescribir\u00e1 hasta que se pueda leer.";

std::wstring unread(const std::wstring &path)
{
    return L"No se puede leer " + path + L": no se sobrescribir\u00e1 hasta que se pueda leer.";
}

std::string file_of(int file, const char *line)
{
    return file ? std::string("[general]\r\n") + line + "\r\n" : std::string(line) + "\r\n";
}

}  // namespace

// Every stored text shows as the table says, marks nothing as changed, and is not written
// back by a save until that very setting changes.
TEST_F(SettingsModel, StoredTextsShowAndStay)
{
    open("", "");
    for (const read_case &c : k_reads) {
        std::string bytes[2] = {"; graphics\r\n", "; controllers\r\n"};
        bytes[c.file] = file_of(c.file, c.line);
        write_ini(0, bytes[0]);
        write_ini(1, bytes[1]);
        load_all();
        EXPECT_EQ(shown(c.row), c.shows) << c.line;
        EXPECT_FALSE(settings_changed()) << c.line;
        EXPECT_FALSE(drv::enabled(g_save)) << c.line;
        FILETIME t0 = mtime(0), t1 = mtime(1);
        EXPECT_EQ(save_all(), 1);
        EXPECT_EQ(read_ini(c.file), bytes[c.file]) << c.line;
        EXPECT_TRUE(sfx::same_time(t0, mtime(0)));
        EXPECT_TRUE(sfx::same_time(t1, mtime(1)));
        EXPECT_NE(drv::text(g_status).rfind(L"Guardado", 0), 0u);
    }
}

TEST_F(SettingsModel, DeviceSectionsAreCountedInTheControllerNote)
{
    open("", "[general]\r\nlayout = auto\r\n[device A]\r\ndeadzone = 0.2\r\n[device B]\r\nlayout = labels\r\n"
             "rumble = off\r\n[Device C]\r\ninput = keyboard\r\n");
    EXPECT_EQ(g_devover, 2);
    EXPECT_EQ(drv::text(g_padnote), L"2 secci\u00f3n(es) de mando de controllers.ini fijan su propio valor de alguno "
                                    L"de estos ajustes; ese valor manda para ese mando.");
    write_ini(1, "[general]\r\nlayout = auto\r\n");
    load_all();
    EXPECT_EQ(drv::text(g_padnote),
              L"Los ajustes del mando se aplican al instante, tambi\u00e9n con el juego en marcha.");
}

// Only the changed controller row is written: graphics.ini is not even opened for writing.
TEST_F(SettingsModel, OnlyChangedRowsOfTheirOwnFileAreWritten)
{
    const std::string gfx = "# mine\r\nrenderer = GL\r\nvsync = adaptive\r\n";
    open(gfx, "[general]\r\nlayout = labels ; mine\r\nrumble = on\r\n");
    FILETIME t0 = mtime(0);
    Sleep(20);
    choose(g_s[row_layout].ctl, 0);
    EXPECT_TRUE(drv::enabled(g_save));
    EXPECT_EQ(drv::text(g_status), L"Cambios sin guardar (Jugar los guarda antes).");
    ASSERT_EQ(save_all(), 1);
    EXPECT_EQ(read_ini(1), "[general]\r\nlayout = auto ; mine\r\nrumble = on\r\n");
    EXPECT_EQ(read_ini(0), gfx);
    EXPECT_TRUE(sfx::same_time(t0, mtime(0)));
    EXPECT_EQ(drv::text(g_status), L"Guardado: 0 ajuste(s) gr\u00e1ficos y 1 de mando.");
    EXPECT_FALSE(drv::enabled(g_save));
    EXPECT_FALSE(settings_changed());
}

TEST_F(SettingsModel, SliderValuesAreWrittenInTheirFormats)
{
    open("resolution_scale = 1.0\r\nframe_rate = 60\r\naspect = stretch ; wide screen\r\n",
         "[general]\r\ndeadzone = 0.10\r\n");
    slide(row_scale, 20);
    slide(row_fps, 30);
    slide(row_deadzone, 20);
    choose(g_s[row_aspect].ctl, 1);  // the comment read as part of the old value goes with it
    ASSERT_EQ(save_all(), 1);
    EXPECT_EQ(read_ini(0), "resolution_scale = 1.5\r\nframe_rate = 90\r\naspect = stretch\r\n");
    EXPECT_EQ(read_ini(1), "[general]\r\ndeadzone = 0.20\r\n");
    EXPECT_EQ(drv::text(g_status), L"Guardado: 3 ajuste(s) gr\u00e1ficos y 1 de mando.");
}

// A value off the grid is kept until the slider is touched; once touched, even back at the
// loaded position, it counts as changed and the grid value is written.
TEST_F(SettingsModel, OffGridValueIsWrittenOnlyOnceMoved)
{
    open("resolution_scale = 1.23\r\n", "");
    EXPECT_EQ(SendMessageW(g_s[row_scale].ctl, TBM_GETPOS, 0, 0), 15);
    slide(row_scale, 16);
    EXPECT_EQ(shown(row_scale), L"1.30x   (1664 x 936)");
    slide(row_scale, 15);
    EXPECT_EQ(shown(row_scale), L"1.25x   (1600 x 900)");
    EXPECT_TRUE(row_changed(&g_s[row_scale]));
    EXPECT_TRUE(drv::enabled(g_save));
    ASSERT_EQ(save_all(), 1);
    EXPECT_EQ(read_ini(0), "resolution_scale = 1.25\r\n");
}

TEST_F(SettingsModel, SizeOutOfRangeIsRefusedAndNothingWritten)
{
    struct row {
        int edit;
        const wchar_t *typed, *message;
    } const k_rows[] = {
        {row_width, L"100", L"El ancho de la ventana debe estar entre 320 y 16384."},
        {row_height, L"99999", L"El alto de la ventana debe estar entre 180 y 16384."},
        {row_width, L"", L"El ancho de la ventana debe estar entre 320 y 16384."},
    };
    const std::string gfx = "width = 1280\r\nheight = 720\r\n";
    open(gfx, "[general]\r\n");
    for (const row &r : k_rows) {
        load_all();
        SetWindowTextW(g_s[r.edit].ctl, r.typed);
        choose(g_s[row_layout].ctl, 2);  // a change to the other file is not written either
        sfx::box_answer box(TITLE_MSG, IDOK);
        EXPECT_EQ(save_all(), 0);
        ASSERT_TRUE(box.wait());
        EXPECT_EQ(box.message(), r.message);
        EXPECT_EQ(GetFocus(), g_s[r.edit].ctl);
        EXPECT_EQ(read_ini(0), gfx);
        EXPECT_EQ(read_ini(1), "[general]\r\n");
        EXPECT_TRUE(settings_changed());
    }
}

TEST_F(SettingsModel, MissingFileIsCreatedWithOnlyTheChangedKeys)
{
    open("<missing>", "<missing>");
    EXPECT_EQ(g_exists[0], 0);
    EXPECT_EQ(g_exists[1], 0);
    EXPECT_EQ(drv::text(g_status),
              L"Falta un archivo de configuraci\u00f3n: el juego lo escribe, con comentarios, en su primer arranque.");
    click(g_s[row_rumble].ctl);
    ASSERT_EQ(save_all(), 1);
    EXPECT_EQ(read_ini(1), "[general]\r\nrumble = off\r\n");
    EXPECT_EQ(read_ini(0), "<missing>");
}

// A settings file that exists but cannot be read is told at its load, in the note of its
// panel, and never replaced by one holding only the changed keys: the save refuses it with
// the same words, and the other file is not attempted. The holder lets go as the save would
// replace the file, so only the refusal keeps it.
TEST_F(SettingsModel, UnreadableFileIsReportedNotReplaced)
{
    const std::string gfx = "; tuned by hand\r\nvsync = off\r\nwidth = 1600\r\n";
    open(gfx, "[general]\r\nrumble = on\r\n");
    fixture::held_file held(ini_path(0));
    ASSERT_TRUE(held.held());
    load_all();
    EXPECT_EQ(drv::text(g_gfxnote), k_unread_gfx);
    EXPECT_EQ(drv::text(g_padnote),
              L"Los ajustes del mando se aplican al instante, tambi\u00e9n con el juego en marcha.");
    EXPECT_EQ(shown(row_width), L"1280");
    choose(g_s[row_vsync].ctl, 0);
    choose(g_s[row_renderer].ctl, 1);
    EXPECT_EQ(drv::text(g_gfxnote), k_unread_gfx);  // the note stays while the user changes things
    click(g_s[row_rumble].ctl);
    sfx::box_answer box(TITLE_MSG, IDOK);
    EXPECT_EQ(save_all(), 0);
    ASSERT_TRUE(box.wait());
    EXPECT_EQ(box.message(), unread(ini_path(0)));
    EXPECT_FALSE(held.let_go_for_a_save());
    held.let_go();
    EXPECT_EQ(read_ini(0), gfx);
    EXPECT_EQ(read_ini(1), "[general]\r\nrumble = on\r\n");
    EXPECT_TRUE(settings_changed());  // nothing reloaded: the user's choices stay
    EXPECT_EQ(shown(row_rumble), L"off");
}

TEST_F(SettingsModel, FileWithNulBytesReadsAsDefaultsAndIsNeverReplaced)
{
    const std::string utf16("\xff\xfe" "w\0i\0d\0t\0h\0=\0" "9\0" "9\0\r\0\n\0", 24);
    open("", utf16);
    EXPECT_EQ(drv::text(g_padnote),
              L"No se puede leer controllers.ini: no se sobrescribir\u00e1 hasta que se pueda leer.");
    EXPECT_EQ(drv::text(g_status), L"");
    write_ini(0, utf16);
    write_ini(1, "[general]\r\n");
    load_all();
    EXPECT_EQ(drv::text(g_gfxnote), k_unread_gfx);
    EXPECT_EQ(drv::text(g_padnote),
              L"Los ajustes del mando se aplican al instante, tambi\u00e9n con el juego en marcha.");
    EXPECT_EQ(shown(row_width), L"1280");
    SetWindowTextW(g_s[row_width].ctl, L"1920");
    sfx::box_answer box(TITLE_MSG, IDOK);
    EXPECT_EQ(save_all(), 0);
    ASSERT_TRUE(box.wait());
    EXPECT_EQ(box.message(), unread(ini_path(0)));
    EXPECT_EQ(read_ini(0), utf16);
}

// Editors that save UTF-8 with a byte-order mark put it before the first line: the first key
// and the first section are read behind it, and a save keeps it and writes in place.
TEST_F(SettingsModel, ByteOrderMarkIsKept)
{
    const std::string mark = "\xEF\xBB\xBF";
    open(mark + "width = 1600\r\nheight = 900\r\n", mark + "[general]\r\nrumble = off\r\n\r\n[keyboard]\r\n");
    EXPECT_EQ(shown(row_width), L"1600");
    EXPECT_EQ(shown(row_rumble), L"off");
    SetWindowTextW(g_s[row_width].ctl, L"1920");
    click(g_s[row_rumble].ctl);
    choose(g_s[row_layout].ctl, 2);
    ASSERT_EQ(save_all(), 1);
    EXPECT_EQ(read_ini(0), mark + "width = 1920\r\nheight = 900\r\n");
    EXPECT_EQ(read_ini(1), mark + "[general]\r\nrumble = on\r\nlayout = labels\r\n\r\n[keyboard]\r\n");
}

// While the game runs the status is the game's; a save still saves but leaves it alone.
TEST_F(SettingsModel, RunningGameKeepsItsStatus)
{
    open("", "[general]\r\n");
    HANDLE running = CreateEventW(0, TRUE, FALSE, 0);
    g_proc = running;
    SetWindowTextW(g_status, L"El juego est\u00e1 en marcha (registro: build\\play\\stdout.txt).");
    click(g_s[row_overlay].ctl);
    EXPECT_TRUE(drv::enabled(g_save));
    EXPECT_EQ(drv::text(g_status), L"El juego est\u00e1 en marcha (registro: build\\play\\stdout.txt).");
    EXPECT_EQ(save_all(), 1);
    EXPECT_EQ(drv::text(g_status), L"El juego est\u00e1 en marcha (registro: build\\play\\stdout.txt).");
    EXPECT_EQ(read_ini(0), "frame_time_overlay = on\r\n");
    g_proc = 0;
    CloseHandle(running);
}
