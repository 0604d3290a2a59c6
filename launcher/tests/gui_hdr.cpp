// The HDR window in-process: the four hdr keys of graphics.ini, their bounds, and the
// HDR line of the game's last start.
#include "gui_toolframe.h"
#include "held.h"

#include <string>

using namespace tools_test;

static const wchar_t k_ini[] = L"config\\graphics.ini";
static const wchar_t k_log[] = L"build\\play\\stdout.txt";
// The note expected in control 759 when the window opens on a file it can read.
static const wchar_t k_note[] =
    L"El HDR solo se activa si Windows tiene HDR activo en el monitor del juego. Es la imagen SDR del juego "
    L"convertida correctamente; la expansi\u00f3n es opcional y 0 % la deja fiel al original. Los cambios valen "
    L"al reiniciar el juego.";
// Shown in control 760 whenever no line of the log qualifies, for an empty log or no log at all.
static const wchar_t k_none[] =
    L"\u00daltimo arranque: sin registro de HDR (SDR, o el juego a\u00fan no se ha ejecutado desde el launcher).";

class Hdr : public tool_test {
protected:
    // Pumps the launcher's own loop for 50 ms so the window finishes creating before any control
    // is read. The result is null when no window was made, and each test asserts against that.
    HWND open()
    {
        hdr_window();
        drv::pump_for(50, loop_msg);
        return g_hwin;
    }
    static HWND ctl(int id) { return GetDlgItem(g_hwin, id); }
    static std::wstring text(int id) { return drv::child_text(g_hwin, id); }
    static void click(int id) { SendMessageW(ctl(id), BM_CLICK, 0, 0); }
    static void type(int id, const wchar_t *t) { SetWindowTextW(ctl(id), t); }
    // Index of the selected combo entry, in the order of k_modes: 0 off, 1 automatic, 2 HDR10, 3
    // scRGB.
    static int mode() { return (int)SendMessageW(ctl(751), CB_GETCURSEL, 0, 0); }

    // Raw bytes of graphics.ini, so line endings and a byte-order mark are compared exactly.
    std::string file() const { return proj->read(k_ini); }
};

TEST_F(Hdr, LoadingShowsTheStoredValues)
{
    // One stored file per row and what each control should show. A null file keeps whatever is on
    // disk, which for the first row is no file at all.
    struct row {
        const char *file;
        int mode;
        const wchar_t *white, *peak, *expand;
    } const k_rows[] = {
        {nullptr, 0, L"0", L"0", L"0 %"},
        {"hdr = SCRGB\r\nhdr_expand = 250\r\n", 3, L"0", L"0", L"100 %"},
        {"hdr = on\nhdr_sdr_white = 50\nhdr_peak = 12000 # nits\nhdr_expand = -5\n", 0, L"50", L"12000", L"0 %"},
        {"[video]\nhdr = Auto\nhdr_sdr_white = 200\nhdr_expand = 40\n", 1, L"200", L"0", L"40 %"},
        {"hdr = hdr10 ; note\nhdr = HDR10\nhdr_peak = abc\n", 2, L"0", L"0", L"0 %"},
        {"hdr = hdr10 ; note\n", 0, L"0", L"0", L"0 %"},
    };
    static const wchar_t *const k_modes[] = {L"HDR desactivado", L"HDR autom\u00e1tico", L"HDR10", L"scRGB"};
    // Row 2 reads the mode case-insensitively and clamps hdr_expand 250 to 100 %. Row 3 falls back
    // to off for an unknown mode, shows a stored white of 50 despite its bounds, ignores a
    // trailing # comment and reads a negative expand as 0 %. In row 4 a section header does not
    // hide the keys, and in row 5 the expected mode 2 matches the second hdr line.
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.file ? r.file : "no file");
        if (r.file)
            proj->write(k_ini, r.file);
        ASSERT_TRUE(open());
        EXPECT_EQ(mode(), r.mode);
        EXPECT_EQ(text(751), k_modes[r.mode]);
        EXPECT_EQ(text(752), r.white);
        EXPECT_EQ(text(753), r.peak);
        EXPECT_EQ(text(755), r.expand);
        // Each row opens a fresh window, so the one just checked is destroyed first.
        DestroyWindow(g_hwin);
    }
}

TEST_F(Hdr, SavingWritesAllFourKeysEvenUnchanged)
{
    ASSERT_TRUE(open());
    // Called before the save so that back_to_main() can be checked once the window has closed.
    watch();
    // With no file, Guardar writes all four keys at their defaults with CRLF endings, and closing
    // the window clears g_hwin.
    click(757);
    EXPECT_FALSE(g_hwin);
    EXPECT_EQ(file(), "hdr = off\r\nhdr_sdr_white = 0\r\nhdr_peak = 0\r\nhdr_expand = 0\r\n");
    EXPECT_TRUE(back_to_main());

    proj->write(k_ini, "hdr = on\r\nvsync = on ; tear-free\r\nhdr_expand = 250 # max\r\n");
    ASSERT_TRUE(open());
    // Existing keys are rewritten in place and the other lines stay as they were. hdr_expand 250
    // is saved as the clamped 100 without its # comment, and the two absent keys are appended,
    // white first and then peak.
    click(757);
    EXPECT_EQ(file(), "hdr = off\r\nvsync = on ; tear-free\r\nhdr_expand = 100\r\nhdr_sdr_white = 0\r\n"
                      "hdr_peak = 0\r\n");
}

TEST_F(Hdr, EditedValuesAreSaved)
{
    ASSERT_TRUE(open());
    // CB_SETCURSEL changes the selection without notifying the parent, so the save must read the
    // combo's current index.
    SendMessageW(ctl(751), CB_SETCURSEL, 3, 0);
    // An empty white field is saved as 0.
    type(752, L"");
    type(753, L"1000");
    SendMessageW(ctl(754), WM_KEYDOWN, VK_RIGHT, 0);  // the trackbar moves and tells its parent
    // One arrow step moves the trackbar from 0 to 1, so the label reads 1 %. The mode is written
    // in lower case, as scrgb.
    EXPECT_EQ(text(755), L"1 %");
    click(757);
    EXPECT_FALSE(g_hwin);
    EXPECT_EQ(file(), "hdr = scrgb\r\nhdr_sdr_white = 0\r\nhdr_peak = 1000\r\nhdr_expand = 1\r\n");
}

TEST_F(Hdr, BoundsOfWhiteAndPeak)
{
    static const wchar_t k_white[] = L"El blanco SDR debe ser 0 (el de Windows) o estar entre 80 y 500 nits.";
    static const wchar_t k_peak[] = L"El pico debe ser 0 (el del monitor) o estar entre 400 y 10000 nits.";
    struct row {
        const wchar_t *white, *peak;     // as typed or pasted
        const wchar_t *refused;          // the note, or null when saved
        const char *saved_white, *saved_peak;
    } const k_rows[] = {
        {L"0", L"0", nullptr, "0", "0"},
        {L"80", L"400", nullptr, "80", "400"},
        {L"500", L"10000", nullptr, "500", "10000"},
        {L" 250", L"\t 1000", nullptr, "250", "1000"},
        {L"79", L"0", k_white, nullptr, nullptr},
        {L"501", L"0", k_white, nullptr, nullptr},
        {L"0", L"399", k_peak, nullptr, nullptr},
        {L"0", L"10001", k_peak, nullptr, nullptr},
        {L"79", L"10001", k_white, nullptr, nullptr},
        {L"999999999999999", L"0", k_white, nullptr, nullptr},
        {L"0", L"99999999999999", k_peak, nullptr, nullptr},
        {L"-250", L"0", k_white, nullptr, nullptr},
    };
    // A value is accepted when it is 0 or inside the inclusive bounds, and leading spaces and tabs
    // are skipped. A bad white is reported before a bad peak. A 15-digit number and a negative one
    // are refused rather than wrapped or clamped.
    for (const row &r : k_rows) {
        SCOPED_TRACE(testing::Message() << "white " << fixture::utf8(r.white) << " peak " << fixture::utf8(r.peak));
        // Rewritten on each row so that a saved row leaves no keys behind for the next.
        proj->write(k_ini, "hdr = auto\r\n");
        ASSERT_TRUE(open());
        type(752, r.white);
        type(753, r.peak);
        click(757);
        // A refusal keeps the window open with the note in control 759 and leaves the file
        // byte-for-byte as written.
        if (r.refused) {
            ASSERT_TRUE(g_hwin);
            EXPECT_EQ(text(759), r.refused);
            EXPECT_EQ(file(), "hdr = auto\r\n");
            DestroyWindow(g_hwin);
        } else {
            // On acceptance the window closes and the missing keys are appended after the kept hdr
            // line, with hdr_expand at 0.
            EXPECT_FALSE(g_hwin);
            EXPECT_EQ(file(), std::string("hdr = auto\r\nhdr_sdr_white = ") + r.saved_white + "\r\nhdr_peak = " +
                                  r.saved_peak + "\r\nhdr_expand = 0\r\n");
        }
    }
}

TEST_F(Hdr, StoredWhiteOutOfRangeIsShownAndRefused)
{
    proj->write(k_ini, "hdr_sdr_white = 50\n");
    ASSERT_TRUE(open());
    EXPECT_EQ(text(752), L"50");
    // A loaded value is checked like a typed one, so merely saving refuses it and leaves the
    // LF-only file untouched.
    click(757);
    EXPECT_TRUE(g_hwin);
    EXPECT_EQ(text(759), L"El blanco SDR debe ser 0 (el de Windows) o estar entre 80 y 500 nits.");
    EXPECT_EQ(file(), "hdr_sdr_white = 50\n");
}

TEST_F(Hdr, RestoreThenCancelWritesNothing)
{
    const char *k_file = "hdr = hdr10\nhdr_sdr_white = 200\nhdr_peak = 1000\nhdr_expand = 30\n";
    proj->write(k_ini, k_file);
    ASSERT_TRUE(open());
    // Restore only resets the controls and the note; nothing reaches the disk until Guardar.
    click(756);
    EXPECT_EQ(mode(), 0);
    EXPECT_EQ(text(752), L"0");
    EXPECT_EQ(text(753), L"0");
    EXPECT_EQ(text(755), L"0 %");
    EXPECT_EQ(text(759), L"Valores predeterminados restaurados (HDR desactivado): Guardar los conserva.");
    // Cancel closes the window, and the file still matches k_file exactly.
    click(758);
    EXPECT_FALSE(g_hwin);
    EXPECT_EQ(file(), k_file);
}

TEST_F(Hdr, LastRunLine)
{
    struct row {
        const char *log;  // null: no log at all
        const wchar_t *shown;
    } const k_rows[] = {
        {"hdr: scRGB 1000 nits\r\nhdr: SELFTEST probe\r\nHDR: x\r\n", L"\u00daltimo arranque: scRGB 1000 nits"},
        {"start\nhdr: HDR10 \xc2\xb7 600 nits\nend\n", L"\u00daltimo arranque: HDR10 \u00b7 600 nits"},
        {"start\nhdr:x\n hdr: y\n", k_none},
        {"", k_none},
        {nullptr, k_none},
    };
    // Only a line that begins with lower-case "hdr: " counts, and the text after that prefix is
    // shown. In row 1 the SELFTEST line and the upper-case line do not replace the first line. Row
    // 2 turns a UTF-8 middle dot into one wide character. Row 3 has no exact match, since one line
    // lacks the space and the other starts with one.
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.log ? r.log : "no log");
        if (r.log)
            proj->write(k_log, r.log);
        ASSERT_TRUE(open());
        EXPECT_EQ(text(760), r.shown);
        DestroyWindow(g_hwin);
    }
}

TEST_F(Hdr, AFileThatCannotBeWrittenIsReportedInTheNote)
{
    // Twenty bytes of UTF-16 little-endian text with no byte-order mark, which the window cannot
    // read as graphics.ini.
    const std::string k_utf16("h\0d\0r\0 \0=\0 \0o\0n\0\r\0\n\0", 20);
    const wchar_t *unread = L"No se puede leer graphics.ini: no se sobrescribir\u00e1 hasta que se pueda leer.";
    struct row {
        const char *what;
        std::string file;
        bool tmp_blocked;
        const wchar_t *opened, *saved;  // the note when the window opens, and after "Guardar"
    } const k_rows[] = {
        {"temporary file blocked", "hdr = auto\r\n", true, k_note, L"No se pudo escribir graphics.ini."},
        {"UTF-16 text", k_utf16, false, unread, unread},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        proj->write(k_ini, r.file);
        // A folder with the temporary file's name makes the write fail, since the save goes
        // through graphics.ini.tmp.
        if (r.tmp_blocked)
            fixture::folder_make(proj->at(L"config\\graphics.ini.tmp"));
        ASSERT_TRUE(open());
        EXPECT_EQ(text(759), r.opened);
        type(753, L"1000");
        // Both failures keep the window open with the typed peak intact and the file unchanged. An
        // unreadable file is refused with the same note it opened with.
        click(757);
        ASSERT_TRUE(g_hwin);
        EXPECT_EQ(text(759), r.saved);
        EXPECT_EQ(text(753), L"1000");
        EXPECT_EQ(file(), r.file);
        DestroyWindow(g_hwin);
        // Removed after every row so the next opening starts without the blocking folder.
        fixture::tree_remove(proj->at(L"config\\graphics.ini.tmp"));
    }
}

// An opening that could not read the file shows the defaults: the first "Guardar" after the file
// reads again writes none of them but shows the file, and only the next one saves.
TEST_F(Hdr, AnOpeningThatCouldNotReadShowsTheFileBeforeAnySave)
{
    const char *k_file = "hdr = hdr10\r\nhdr_sdr_white = 200\r\nhdr_peak = 1000\r\nhdr_expand = 30\r\n";
    proj->write(k_ini, k_file);
    {
        // While the file is held, reading it fails, so the window opens on the defaults with the
        // unreadable note.
        fixture::held_file held(proj->at(k_ini));
        ASSERT_TRUE(held.held());
        ASSERT_TRUE(open());
        EXPECT_EQ(text(759), L"No se puede leer graphics.ini: no se sobrescribir\u00e1 hasta que se pueda leer.");
        EXPECT_EQ(text(752), L"0");
    }
    // The held_file went out of scope, so the file reads again. The scRGB selection made here is
    // discarded by the save that follows.
    SendMessageW(ctl(751), CB_SETCURSEL, 3, 0);
    // This Guardar rereads the file, loads its values into every control and writes nothing.
    click(757);
    EXPECT_EQ(file(), k_file);
    ASSERT_TRUE(g_hwin);
    EXPECT_EQ(text(759), L"Ya se puede leer graphics.ini y se muestran sus valores; no se ha guardado nada.");
    EXPECT_EQ(mode(), 2);
    EXPECT_EQ(text(752), L"200");
    EXPECT_EQ(text(753), L"1000");
    EXPECT_EQ(text(755), L"30 %");

    // The second Guardar saves normally, and only the mode changes.
    SendMessageW(ctl(751), CB_SETCURSEL, 3, 0);
    click(757);
    EXPECT_FALSE(g_hwin);
    EXPECT_EQ(file(), "hdr = scrgb\r\nhdr_sdr_white = 200\r\nhdr_peak = 1000\r\nhdr_expand = 30\r\n");
}

// A byte-order mark before the first key is no part of it, and a save keeps it.
TEST_F(Hdr, ByteOrderMarkIsKept)
{
    // The mode is still read from the first key, behind the three byte-order-mark bytes.
    proj->write(k_ini, "\xEF\xBB\xBF" "hdr = scrgb\r\nhdr_expand = 40\r\n");
    ASSERT_TRUE(open());
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(text(755), L"40 %");
    click(757);
    EXPECT_FALSE(g_hwin);
    // Kept keys stay behind the mark and the two absent ones are appended.
    EXPECT_EQ(file(), "\xEF\xBB\xBF" "hdr = scrgb\r\nhdr_expand = 40\r\nhdr_sdr_white = 0\r\nhdr_peak = 0\r\n");
}

TEST_F(Hdr, EscapeCancels)
{
    ASSERT_TRUE(open());
    type(753, L"1000");
    // Posted rather than sent so that the key passes through the launcher's message loop as a real
    // press would. The lParam carries repeat count 1 and scan code 1.
    PostMessageW(ctl(753), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    EXPECT_TRUE(drv::pump_until([] { return !g_hwin; }, 3000, loop_msg));
    // Cancel leaves no file behind even though a peak was typed.
    EXPECT_FALSE(proj->exists(k_ini));
}
