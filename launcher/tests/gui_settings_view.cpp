// Settings view in the real window: layout and tab order, tooltips, enabling rules with their
// colours, size presets, clickable labels, loading, and closing with changed settings.
#include "gui_settings_fixture.h"

#include <string>
#include <vector>

using SettingsView = sfx::view;

namespace {

// GetWindowRect gives screen coordinates; mapping the RECT as two POINTs from the desktop into the
// parent turns both corners into the parent's client coordinates, so they can be compared directly
// with the layout positions.
RECT client_rect(HWND ctl)
{
    RECT r;
    GetWindowRect(ctl, &r);
    MapWindowPoints(0, GetParent(ctl), (POINT *)&r, 2);
    return r;
}

void type(HWND edit, const wchar_t *text)
{
    SetWindowTextW(edit, text);  // sends EN_CHANGE like typing does
}

// Sends the press and release straight to the control at client point (2,2), skipping the input
// queue and the real cursor, so a label that handles its own clicks sees one whole click.
void mouse_click(HWND ctl)
{
    SendMessageW(ctl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(ctl, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// Asks the tooltip for the tool registered under g_main with the control's handle as its id; 1024
// is the buffer size in characters, and a control with no tool leaves the buffer empty, so the
// result is an empty string.
std::wstring tip_text(HWND ctl)
{
    wchar_t buf[1024] = L"";
    TOOLINFOW ti;
    ZeroMemory(&ti, sizeof ti);
    ti.cbSize = sizeof ti;
    ti.hwnd = g_main;
    ti.uId = (UINT_PTR)ctl;
    ti.lpszText = buf;
    SendMessageW(g_tip, TTM_GETTEXTW, 1024, (LPARAM)&ti);
    return buf;
}

// Counts CB_SETCURSEL messages that reach the subclassed combo box; a test resets it to zero
// before the step it measures.
int g_setcursel;

// Every message, counted or not, goes on to DefSubclassProc, so the combo box behaves exactly as
// without the subclass.
LRESULT CALLBACK count_setcursel(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (m == CB_SETCURSEL)
        g_setcursel++;
    return DefSubclassProc(w, m, wp, lp);
}

}  // namespace

// Expected positions are written in layout units and passed through S before comparing, so the
// same table serves any scale the window runs at.
TEST_F(SettingsView, ControlsSitWhereTheLayoutPutsThem)
{
    open("", "[general]\r\n");
    struct row {
        HWND ctl;
        int x, y, cx, cy;  // cy 0: a drop-down list, whose closed height is its own
    } const k_rows[] = {
        {g_s[row_renderer].ctl, 172, 278, 266, 0}, {g_s[row_renderer].lbl, 30, 282, 136, 20},
        {g_s[row_width].ctl, 172, 374, 56, 23},    {g_s[row_height].lbl, 228, 378, 16, 20},
        {g_s[row_height].ctl, 244, 374, 56, 23},   {g_sizes, 308, 374, 130, 0},
        {g_s[row_fps].ctl, 168, 438, 214, 26},     {g_s[row_fps].val, 390, 442, 48, 20},
        {g_s[row_scale].ctl, 168, 502, 274, 26},   {g_s[row_scale].val, 172, 530, 266, 18},
        {g_s[row_overlay].ctl, 30, 618, 20, 20},   {g_s[row_overlay].lbl, 54, 620, 384, 20},
        {g_s[row_input].ctl, 588, 278, 162, 0},    {g_s[row_input].lbl, 482, 282, 100, 20},
        {g_s[row_deadzone].ctl, 584, 374, 110, 26}, {g_s[row_deadzone].val, 702, 378, 48, 20},
        {g_s[row_rumble].ctl, 588, 408, 20, 20},   {g_s[row_rumble].val, 612, 410, 60, 20},
        {g_s[row_strength].ctl, 584, 438, 110, 26}, {g_gfxnote, 30, 650, 408, 34},
        {g_padnote, 482, 636, 268, 46},            {g_status, 16, 707, 160, 36},
        {GetDlgItem(w, 750), 482, 596, 268, 30},  {g_save, 444, 707, 76, 34},
        {g_play, 616, 704, 150, 40},
    };
    // Every control must exist; left, top and width are always checked, height only where cy is
    // nonzero, and each failure names the dialog id and the layout position.
    for (const row &r : k_rows) {
        ASSERT_TRUE(r.ctl);
        RECT rc = client_rect(r.ctl);
        EXPECT_EQ(rc.left, S(r.x)) << GetDlgCtrlID(r.ctl) << " at " << r.x << "," << r.y;
        EXPECT_EQ(rc.top, S(r.y)) << GetDlgCtrlID(r.ctl) << " at " << r.x << "," << r.y;
        EXPECT_EQ(rc.right - rc.left, S(r.cx)) << GetDlgCtrlID(r.ctl) << " at " << r.x << "," << r.y;
        if (r.cy) {
            EXPECT_EQ(rc.bottom - rc.top, S(r.cy)) << GetDlgCtrlID(r.ctl) << " at " << r.x << "," << r.y;
        }
    }
    EXPECT_EQ(drv::text(g_play), L"Jugar");
    EXPECT_EQ(drv::text(g_s[row_rumble].val), L"S\u00ed");
    EXPECT_EQ(drv::text(g_s[row_overlay].lbl), L"Mostrar el tiempo de fotograma en el t\u00edtulo de la ventana");
    EXPECT_EQ(drv::text(g_s[row_width].lbl), L"Tama\u00f1o de ventana");
}

// Dialog navigation follows creation order: the tab stops come in the order of the layout.
TEST_F(SettingsView, TabOrderFollowsTheLayout)
{
    open("", "[general]\r\n");
    const std::vector<int> want = {100, 101, 102, 103, 104, 200, 105, 111, 106, 107, 108, 109, 110, 117, 112,
                                   113, 114, 115, 116, 201, 202, 208, 750, 210, 209, 206, 203, 205, 204};
    std::vector<int> got;
    // Children are walked from the first child onward, in creation order, and only those with
    // WS_TABSTOP are kept, so labels and notes without a tab stop never appear in the list.
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP)
            got.push_back(GetDlgCtrlID(c));
    EXPECT_EQ(got, want);
}

TEST_F(SettingsView, RangesListsAndLimits)
{
    open("", "[general]\r\n");
    struct row {
        int row, last;
    } const k_ranges[] = {{row_scale, 50}, {row_fps, 60}, {row_deadzone, 50}, {row_strength, 40}};
    // In the model tests the scale slider moves by 0.05 from 0.50, so position 15 shows 1.25, 20
    // shows 1.5, and the last position 50 is 3.00.
    for (const row &r : k_ranges)
        EXPECT_EQ(SendMessageW(g_s[r.row].ctl, TBM_GETRANGEMAX, 0, 0), r.last) << r.row;
    const wchar_t *const k_items[] = {L"Personalizado", L"1280 x 720", L"1600 x 900", L"1920 x 1080",
                                      L"2560 x 1440",   L"3840 x 2160"};
    ASSERT_EQ(SendMessageW(g_sizes, CB_GETCOUNT, 0, 0), 6);
    for (int i = 0; i < 6; i++) {
        wchar_t t[64];
        SendMessageW(g_sizes, CB_GETLBTEXT, i, (LPARAM)t);
        EXPECT_STREQ(t, k_items[i]);
    }
    EXPECT_EQ(SendMessageW(g_s[row_vsync].ctl, CB_GETCOUNT, 0, 0), 6);
    // A five-character numeric edit accepts any digits up to 99999, so sizes outside 320 to 16384
    // can still be typed and are refused only when saving.
    EXPECT_EQ(SendMessageW(g_s[row_width].ctl, EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_EQ(SendMessageW(g_s[row_height].ctl, EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_TRUE(GetWindowLongW(g_s[row_width].ctl, GWL_STYLE) & ES_NUMBER);
}

TEST_F(SettingsView, TooltipsCloseAfterTwentySeconds)
{
    open("", "[general]\r\n");
    // The auto-pop delay is in milliseconds, 20000 being twenty seconds; the maximum tip width
    // follows the DPI, for example MulDiv(360, 144, 96) = 540 pixels at 144 dpi.
    EXPECT_EQ(SendMessageW(g_tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 20000);
    EXPECT_EQ(SendMessageW(g_tip, TTM_GETMAXTIPWIDTH, 0, 0), MulDiv(360, g_dpi, 96));
    EXPECT_EQ(SendMessageW(g_tip, TTM_GETTOOLCOUNT, 0, 0), 22);  // 13 rows, 2 size edits, 7 buttons
    EXPECT_EQ(tip_text(g_s[row_width].ctl), L"Tama\u00f1o del \u00e1rea de cliente de la ventana en modo ventana.");
    EXPECT_EQ(tip_text(g_s[row_height].ctl), tip_text(g_s[row_width].ctl));
    EXPECT_EQ(tip_text(GetDlgItem(w, 206)),
              L"Abre la carpeta con graphics.ini y controllers.ini (cada opci\u00f3n est\u00e1 explicada all\u00ed).");
    EXPECT_EQ(tip_text(g_s[row_aniso].ctl),
              L"Texturas m\u00e1s n\u00edtidas en \u00e1ngulos rasantes; cuesta poco en cualquier GPU.");
    // Only the head of the prompts tip and one piece from its middle are checked, so the text
    // between them may change without failing the test.
    std::wstring prompts = tip_text(g_s[row_prompts].ctl);
    EXPECT_EQ(prompts.rfind(L"Qu\u00e9 dibujos de botones muestra el juego. PlayStation y Xbox necesitan el mod "
                            L"gratuito \"Controller Prompts Replacement (DS4/XBOX)\" de ", 0), 0u);
    EXPECT_NE(prompts.find(L", versi\u00f3n Switch): pon sus carpetas DS4Prompts / XBOXPrompts en la carpeta de "
                           L"mods. Autom\u00e1tico: seg\u00fan el mando del jugador 1 al arrancar el juego."),
              std::wstring::npos);
    // Controls with no tool give an empty string, because tip_text starts from an empty buffer.
    EXPECT_EQ(tip_text(g_s[row_strength].ctl), L"");
    EXPECT_EQ(tip_text(g_save), L"");
}

// Which rows a renderer, profile and window mode leave enabled, and the note they give.
TEST_F(SettingsView, EnablingRulesAndGreyLabels)
{
    open("", "[general]\r\n");
    const wchar_t *k_gl = L"OpenGL ignora los ajustes en gris (son solo de Vulkan).";
    const wchar_t *k_low = L"El perfil Bajo fija por s\u00ed mismo la sincronizaci\u00f3n, la escala y el filtrado.";
    const wchar_t *k_ok = L"Los ajustes gr\u00e1ficos se aplican la pr\u00f3xima vez que arranque el juego.";
    struct row {
        int renderer, profile, window;
        bool size, vulkan_custom, vulkan;
        const wchar_t *note;
    } const k_rows[] = {
        {1, 0, 0, true, false, false, k_gl},   {0, 1, 0, true, false, true, k_low},
        {0, 0, 1, false, true, true, k_ok},    {0, 0, 2, false, true, true, k_ok},
        {1, 1, 0, true, false, false, k_gl},   {0, 0, 0, true, true, true, k_ok},
    };
    // Each row picks renderer, profile and window mode in turn; OpenGL (1) disables both the
    // Vulkan rows and the custom rows, the Low profile (1) disables only the custom rows, and a
    // window mode other than 0 disables the size rows. Row {1, 1, 0} shows that the OpenGL note
    // wins over the Low note.
    for (const row &r : k_rows) {
        choose(g_s[row_renderer].ctl, r.renderer);
        choose(g_s[row_profile].ctl, r.profile);
        choose(g_s[row_window].ctl, r.window);
        SCOPED_TRACE(testing::Message() << "renderer " << r.renderer << ", profile " << r.profile << ", window "
                                        << r.window);
        EXPECT_EQ(drv::enabled(g_s[row_width].ctl), r.size);
        EXPECT_EQ(drv::enabled(g_s[row_height].ctl), r.size);
        EXPECT_EQ(drv::enabled(g_sizes), r.size);
        for (int vc : {row_vsync, row_scale, row_aniso})
            EXPECT_EQ(drv::enabled(g_s[vc].ctl), r.vulkan_custom) << vc;
        for (int v : {row_latency, row_aspect})
            EXPECT_EQ(drv::enabled(g_s[v].ctl), r.vulkan) << v;
        for (int on : {row_renderer, row_profile, row_window, row_overlay, row_fps, row_layout, row_prompts,
                       row_deadzone, row_rumble, row_input})
            EXPECT_TRUE(drv::enabled(g_s[on].ctl)) << on;
        EXPECT_EQ(drv::text(g_gfxnote), r.note);

        // Label colours follow the enabling: col_text when enabled, col_grey when not. The scale
        // value turns col_accent while it is enabled, and the fps value is always accent because
        // its row never gets disabled.
        COLORREF dim = r.vulkan_custom ? col_text : col_grey;
        EXPECT_EQ(text_colour(g_s[row_vsync].lbl), dim);
        EXPECT_EQ(text_colour(g_s[row_scale].lbl), dim);
        EXPECT_EQ(text_colour(g_s[row_scale].val), r.vulkan_custom ? col_accent : col_grey);
        EXPECT_EQ(text_colour(g_s[row_latency].lbl), r.vulkan ? col_text : col_grey);
        EXPECT_EQ(text_colour(g_s[row_width].lbl), r.size ? col_text : col_grey);
        EXPECT_EQ(text_colour(g_s[row_height].lbl), r.size ? col_text : col_grey);
        EXPECT_EQ(text_colour(g_s[row_fps].val), col_accent);
    }
    EXPECT_EQ(text_colour(g_gfxnote), col_muted);
    EXPECT_EQ(text_colour(g_padnote), col_muted);
    EXPECT_EQ(text_colour(g_status), col_muted);
}

TEST_F(SettingsView, SizePresetsFollowTheEditsBothWays)
{
    open("width = 1280\r\nheight = 720\r\n", "[general]\r\n");
    // 1280 x 720 is item 1 of the preset list. Each typed text sends EN_CHANGE, so after typing
    // only the width the pair is 1920 x 720 and item 0 is shown until the height reaches 1080.
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 1);
    type(g_s[row_width].ctl, L"1920");
    type(g_s[row_height].ctl, L"1080");
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 3);
    type(g_s[row_height].ctl, L"1081");
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 0);

    choose(g_sizes, 4);
    EXPECT_EQ(drv::text(g_s[row_width].ctl), L"2560");
    EXPECT_EQ(drv::text(g_s[row_height].ctl), L"1440");
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 4);
    EXPECT_TRUE(drv::enabled(g_save));

    // Going back to the loaded 1280 x 720 leaves nothing different from the file, so Save is
    // disabled again.
    choose(g_sizes, 1);
    EXPECT_FALSE(drv::enabled(g_save));
    choose(g_sizes, 0);  // "Personalizado" over a preset size snaps back to that preset
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(drv::text(g_s[row_width].ctl), L"1280");
    // An empty width matches no preset, so the list falls back to item 0.
    type(g_s[row_width].ctl, L"");
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(SettingsView, ClickableLabelsToggleTheirBoxes)
{
    // With rumble off in the file the strength slider starts disabled with a grey label; clicking
    // rumble's value text toggles the box and enables the slider.
    open("frame_time_overlay = off\r\n", "[general]\r\nrumble = off\r\n");
    EXPECT_EQ(drv::text(g_s[row_rumble].val), L"No");
    EXPECT_FALSE(drv::enabled(g_s[row_strength].ctl));
    EXPECT_EQ(text_colour(g_s[row_strength].lbl), col_grey);
    mouse_click(g_s[row_rumble].val);
    EXPECT_EQ(shown(row_rumble), L"on");
    EXPECT_EQ(drv::text(g_s[row_rumble].val), L"S\u00ed");
    EXPECT_TRUE(drv::enabled(g_s[row_strength].ctl));
    EXPECT_EQ(text_colour(g_s[row_strength].val), col_accent);

    mouse_click(g_s[row_overlay].lbl);
    EXPECT_EQ(shown(row_overlay), L"on");
    mouse_click(g_s[row_overlay].lbl);
    EXPECT_EQ(shown(row_overlay), L"off");
    // Toggling the overlay twice brings it back to the loaded off, but the rumble change made
    // above still keeps Save enabled.
    EXPECT_TRUE(drv::enabled(g_save));  // rumble is still changed
}

// Filling the controls sends their notifications; none of them runs update_ui, which runs once at the end.
TEST_F(SettingsView, LoadingRunsUpdateOnce)
{
    open("width = 1600\r\nheight = 900\r\n", "[general]\r\n");
    // The subclass is installed after open, so only the selections made by load_all are counted;
    // exactly one means the edits filled in during loading did not each reselect a preset.
    SetWindowSubclass(g_sizes, count_setcursel, 7, 0);
    g_setcursel = 0;
    write_ini(0, "width = 1920\r\nheight = 1080\r\nrenderer = opengl\r\n");
    load_all();
    EXPECT_EQ(g_setcursel, 1);
    EXPECT_EQ(SendMessageW(g_sizes, CB_GETCURSEL, 0, 0), 3);
    // The file asks for OpenGL, so vsync ends up disabled, and loading counts as no change, so
    // Save stays disabled.
    EXPECT_FALSE(drv::enabled(g_s[row_vsync].ctl));
    EXPECT_FALSE(drv::enabled(g_save));
    RemoveWindowSubclass(g_sizes, count_setcursel, 7);
}

TEST_F(SettingsView, UndoingEveryChangeClearsTheStatus)
{
    // A missing graphics.ini gives the "Falta" status; undoing both changes clears the status to
    // empty rather than bringing that message back.
    open("<missing>", "[general]\r\n");
    EXPECT_EQ(drv::text(g_status).rfind(L"Falta un archivo de configuraci\u00f3n", 0), 0u);
    choose(g_s[row_aspect].ctl, 1);
    slide(row_fps, 10);
    EXPECT_TRUE(drv::enabled(g_save));
    EXPECT_EQ(drv::text(g_status), L"Cambios sin guardar (Jugar los guarda antes).");
    choose(g_s[row_aspect].ctl, 0);
    slide(row_fps, 0);
    EXPECT_FALSE(drv::enabled(g_save));
    EXPECT_EQ(drv::text(g_status), L"");
}

// Escape closes as "Cerrar" does: with a change it asks; Cancel keeps everything, Yes with a
// refused size keeps the window, No closes without writing.
TEST_F(SettingsView, EscapeAsksAboutChanges)
{
    const std::string gfx = "width = 1280\r\n";
    open(gfx, "[general]\r\n");
    // The key messages are posted so that they go through the message loop pumped by
    // drv::pump_for; the lParam values give repeat count 1 and scan code 1, and the key-up value
    // also sets the previous-state and transition bits.
    auto escape = [&] {
        SetFocus(GetDlgItem(w, 205));
        PostMessageW(GetDlgItem(w, 205), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(GetDlgItem(w, 205), WM_KEYUP, VK_ESCAPE, 0xC0010001);
    };
    // 100 is below the 320 minimum, so the Yes answer further down leads to a refused save.
    type(g_s[row_width].ctl, L"100");
    {
        // Each answerer lives in its own block, so it is gone before the next escape brings up
        // another question.
        sfx::box_answer ask(TITLE_ASK, IDCANCEL);
        escape();
        drv::pump_for(300, loop_msg);  // the question's own loop runs inside until it is answered
        ASSERT_TRUE(ask.wait());
        EXPECT_EQ(ask.message(), L"\u00bfGuardar los ajustes cambiados?");
    }
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(drv::text(g_s[row_width].ctl), L"100");
    {
        sfx::box_answer ask(TITLE_ASK, IDYES), refuse(TITLE_MSG, IDOK);
        escape();
        drv::pump_for(300, loop_msg);
        ASSERT_TRUE(ask.wait());
        ASSERT_TRUE(refuse.wait());
        EXPECT_EQ(refuse.message(), L"El ancho de la ventana debe estar entre 320 y 16384.");
    }
    ASSERT_TRUE(IsWindow(w));
    {
        sfx::box_answer ask(TITLE_ASK, IDNO);
        escape();
        // After No the window closes without a save, so the loop waits, up to 5000 ms, until the
        // handle is no longer a window.
        drv::pump_until([&] { return !IsWindow(w); }, 5000, loop_msg);
    }
    EXPECT_FALSE(IsWindow(w));
    // Neither the refused save nor the No answer wrote anything, so graphics.ini still holds what
    // open wrote.
    EXPECT_EQ(read_ini(0), gfx);
}

TEST_F(SettingsView, PlayButtonTracksTheMouse)
{
    open("", "[general]\r\n");
    // g_playhot is reset first; a mouse move over the button sets it to 1 and WM_MOUSELEAVE clears
    // it.
    g_playhot = 0;
    SendMessageW(g_play, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(g_playhot, 1);
    SendMessageW(g_play, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(g_playhot, 0);
    // The low four style bits hold the button type, so masking with 0xF isolates it for comparison
    // with BS_OWNERDRAW.
    EXPECT_EQ(GetWindowLongW(g_play, GWL_STYLE) & 0xF, BS_OWNERDRAW);
}
