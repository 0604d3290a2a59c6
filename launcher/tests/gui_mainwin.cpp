// The main window's shell in-process: size, painting, banner art and the big button.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Clears g_art and sets g_caption to col_bg before startup, so each test sees only what this
// startup loaded and not art left from an earlier test. A null dpi deletes TARNWICK_LAUNCHER_DPI,
// so the window lays out at its default. Pumps 100 ms so creation and first paint finish before
// the caller checks anything.
HWND open_main(const fixture::project &p, const wchar_t *dpi = nullptr)
{
    SetEnvironmentVariableW(L"TARNWICK_LAUNCHER_DPI", dpi);
    g_art = nullptr;
    g_caption = col_bg;
    startup(p.root.c_str(), L"Tarnwick.exe");
    HWND w = main_create(SW_SHOW);
    drv::pump_for(100, loop_msg);
    return w;
}

// True when every channel is within tol of the other colour's channel; for example,
// RGB(200,120,60) against RGB(230,100,60) with tol 40 passes.
bool close_to(COLORREF a, COLORREF b, int tol)
{
    return abs(GetRValue(a) - GetRValue(b)) <= tol && abs(GetGValue(a) - GetGValue(b)) <= tol &&
           abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// A 24-bit bottom-up BMP file of one colour.
std::string bmp_file(int w, int h, COLORREF c)
{
    // Each BMP row is padded to a multiple of four bytes: w = 5 gives 15 bytes of pixels, rounded
    // up to 16; w = 780 gives 2340, which is already aligned.
    int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    // The pixel rows start right after the two headers; biCompression stays zero from the
    // initializer.
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + stride * h;
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    // A positive height makes the rows bottom-up, which does not matter here because every row is
    // the same.
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::string out((const char *)&fh, sizeof fh);
    out.append((const char *)&ih, sizeof ih);
    // One padded row, its pad bytes left at zero, with each pixel stored in blue, green, red order
    // and then repeated h times.
    std::string row(stride, 0);
    for (int x = 0; x < w; x++) {
        row[x * 3] = (char)GetBValue(c);
        row[x * 3 + 1] = (char)GetGValue(c);
        row[x * 3 + 2] = (char)GetRValue(c);
    }
    for (int y = 0; y < h; y++)
        out += row;
    return out;
}

// The pixels of a 32-bit top-down DIB section.
std::vector<COLORREF> pixels(HBITMAP b, int &w, int &h)
{
    DIBSECTION ds;
    // Assumes 32 bits per pixel and steps rows by bmWidthBytes. abs gives the row count whatever
    // the sign of the reported height. The result is row-major, so pixel (x, y) sits at y * w + x,
    // and each B, G, R, X quad is turned back into a COLORREF.
    GetObjectW(b, sizeof ds, &ds);
    w = ds.dsBm.bmWidth;
    h = abs(ds.dsBm.bmHeight);
    std::vector<COLORREF> out;
    const BYTE *bits = (const BYTE *)ds.dsBm.bmBits;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const BYTE *p = bits + y * ds.dsBm.bmWidthBytes + x * 4;
            out.push_back(RGB(p[2], p[1], p[0]));
        }
    return out;
}

}  // namespace

TEST(MainWindow, ClientSizeScalesWithTheLayoutDpi)
{
    fixture::project p;
    p.install_game();
    struct row {
        const wchar_t *dpi;
        int cx, cy;
    } const k_rows[] = {{nullptr, 780, 756}, {L"120", 975, 945}, {L"72", 585, 567}};
    for (const row &r : k_rows) {
        HWND w = open_main(p, r.dpi);
        ASSERT_TRUE(w);
        SIZE s = drv::client_size(w);
        EXPECT_EQ(s.cx, r.cx);
        EXPECT_EQ(s.cy, r.cy);
        DestroyWindow(w);
        drv::pump_for(50, loop_msg);
    }
    // Removes the variable again so later tests in this process lay out at the default.
    SetEnvironmentVariableW(L"TARNWICK_LAUNCHER_DPI", nullptr);
}

TEST(MainWindow, FallbackTitleAndPanelsArePainted)
{
    fixture::project p;  // not built: the build view with its one panel
    HWND w = open_main(p);
    ASSERT_TRUE(w);
    ASSERT_EQ(g_mode, 1);
    UpdateWindow(w);
    drv::pump_for(100, loop_msg);
    HDC dc = GetDC(w);
    int gold = 0;
    // Samples every other pixel of the band and counts those within 40 of gold; more than 50 must
    // match, which leaves room for antialiased edges.
    for (int y = S(60); y < S(150); y += 2)
        for (int x = 0; x < S(780); x += 2)
            gold += close_to(GetPixel(dc, x, y), col_gold, 40);
    EXPECT_GT(gold, 50) << "the fallback title is drawn in gold between y 60 and 150";
    EXPECT_EQ(GetPixel(dc, S(5), S(700)), col_bg);
    EXPECT_EQ(GetPixel(dc, S(100), S(400)), col_panel);
    EXPECT_EQ(GetPixel(dc, S(14) + S(12), S(232)), col_border) << "the panel's rounded border";
    ReleaseDC(w, dc);
    DestroyWindow(w);
    drv::pump_for(50, loop_msg);
}

TEST(MainWindow, BannerArtIsStretchedAndFadedIntoTheBackground)
{
    fixture::project p;
    const COLORREF art = RGB(200, 120, 60);
    p.write(L"build\\launcher_art.bmp", bmp_file(780, 100, art));
    HWND w = open_main(p);
    ASSERT_TRUE(g_art);
    int bw, bh;
    // The 780 by 100 art comes back as a bitmap of banner size, S(780) by S(244), sampled down its
    // middle column.
    std::vector<COLORREF> px = pixels(g_art, bw, bh);
    EXPECT_EQ(bw, S(780));
    EXPECT_EQ(bh, S(244));
    EXPECT_EQ(g_caption, art) << "the caption takes the top-left pixel";
    for (int y = 0; y < bh; y++) {
        // With bh = 244 and t = y / 243, rows 0 to 133 (t up to 0.547) must be the art itself, row
        // 243 the background, and the rows between fade in red from the art toward col_bg.
        double t = (double)y / (bh - 1);
        COLORREF c = px[y * bw + bw / 2];
        if (t < 0.55)
            EXPECT_EQ(c, art) << "row " << y;
        else if (y == bh - 1)
            EXPECT_EQ(c, col_bg);
        else
            EXPECT_TRUE(GetRValue(c) <= GetRValue(art) && GetRValue(c) >= GetRValue(col_bg)) << "row " << y;
    }
    DestroyWindow(w);
    drv::pump_for(50, loop_msg);
}

TEST(MainWindow, UnreadableBannerArtLeavesTheFallback)
{
    fixture::project p;
    p.write(L"build\\launcher_art.bmp", "not a picture");
    HWND w = open_main(p);
    // Unreadable art leaves the values open_main set before startup.
    EXPECT_FALSE(g_art);
    EXPECT_EQ(g_caption, col_bg);
    DestroyWindow(w);
    drv::pump_for(50, loop_msg);
}

TEST(BigButton, ColoursFollowTheState)
{
    fixture::project p;
    HWND w = open_main(p);
    // The button is never shown; it only supplies hwndItem for the hand-built draw request.
    HWND b = CreateWindowExW(0, L"BUTTON", L"Jugar", WS_CHILD | BS_OWNERDRAW, 0, 0, S(150), S(40), w,
                             (HMENU)204, GetModuleHandleW(0), 0);
    struct row {
        const char *what;
        UINT state;
        int hot;
        COLORREF top, bottom, border;
    } const k_rows[] = {
        {"normal", 0, 0, RGB(244, 208, 124), RGB(194, 136, 48), RGB(120, 78, 22)},
        {"hot", 0, 1, RGB(255, 226, 150), RGB(214, 156, 62), RGB(120, 78, 22)},
        {"pressed, even when hot", ODS_SELECTED, 1, RGB(196, 140, 52), RGB(150, 100, 30), RGB(120, 78, 22)},
        {"disabled, even when hot", ODS_DISABLED | ODS_SELECTED, 1, RGB(52, 56, 70), RGB(40, 43, 56), col_border},
    };
    int cw = S(150), ch = S(40);
    HDC screen = GetDC(w);
    // Draws into a memory bitmap of the button's size, so the pixels checked come from
    // draw_big_button alone.
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, cw, ch);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.what);
        // g_playhot sets the hot look. The rows show that pressed wins over hot and disabled wins
        // over both.
        g_playhot = r.hot;
        // Fields in order: type, control id, item, action, state, window, DC, rectangle, item
        // data.
        DRAWITEMSTRUCT d = {ODT_BUTTON, 204, 0, ODA_DRAWENTIRE, r.state, b, dc, {0, 0, cw, ch}, 0};
        draw_big_button(&d);
        EXPECT_EQ(GetPixel(dc, 0, 0), col_bg) << "corners outside the rounded shape";
        EXPECT_EQ(GetPixel(dc, cw / 2, 0), r.border);
        EXPECT_TRUE(close_to(GetPixel(dc, 4, 2), r.top, 6));
        EXPECT_TRUE(close_to(GetPixel(dc, 4, ch - 3), r.bottom, 6));
    }
    // Resets hot so later tests start cold.
    g_playhot = 0;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(w, screen);
    DestroyWindow(w);
    drv::pump_for(50, loop_msg);
}
