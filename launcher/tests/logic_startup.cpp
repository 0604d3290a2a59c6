#include "logic.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

TEST(DpiOverride, LeadingIntegerWithinBounds)
{
    struct row {
        const wchar_t *value;
        int dpi;
    } const k_rows[] = {
        {L"47", 0},     {L"48", 48},   {L"960", 960}, {L"961", 0},   {L"144abc", 144},
        {L"", 0},       {L"abc", 0},   {L" 120", 120}, {L"+96", 96}, {L"-96", 0},
        {L"1e2", 0},    {L"0144", 144}, {L"99999999999999", 0},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(dpi_parse(r.value), r.dpi) << "row " << (&r - k_rows);
    EXPECT_EQ(dpi_parse(nullptr), 0);
}

TEST(DpiFit, OnlyLowersAndNeverBelow48)
{
    struct row {
        int dpi, availw, availh, cw, ch, want;
    } const k_rows[] = {
        {96, 2000, 673, 780, 756, 85},   // the main window's height decides
        {96, 2000, 2000, 780, 756, 96},  // room enough: unchanged
        {48, 4000, 4000, 780, 756, 48},  // an override of 48 is never raised
        {144, 2000, 1000, 780, 756, 127},
        {96, 300, 300, 900, 536, 48},    // a fit of 32 stops at 48
        {96, 2000, 367, 780, 756, 48},   // fit 47 -> 48
        {96, 2000, 382, 780, 756, 49},   // fit 49 is taken as it is
    };
    for (const row &r : k_rows)
        EXPECT_EQ(dpi_fit(r.dpi, r.availw, r.availh, r.cw, r.ch), r.want)
            << r.dpi << " " << r.availw << "x" << r.availh;
}

TEST(MulDiv, RoundsToNearest)
{
    EXPECT_EQ(mul_div(673, 96, 756), 85);
    EXPECT_EQ(mul_div(780, 120, 96), 975);
    EXPECT_EQ(mul_div(5, 1, 2), 3);
    EXPECT_EQ(mul_div(-5, 1, 2), -3);
    EXPECT_EQ(mul_div(12, 120, 72), 20);
    EXPECT_EQ(mul_div(1, 1, 0), -1);
}

TEST(BannerBand, CentredAt45PercentAndCut)
{
    struct row {
        int pw, ph, top, height;
    } const k_rows[] = {
        {780, 100, 0, 100},    // the band would be 244 rows: starts at 0, cut to the picture
        {780, 1000, 328, 244}, // 450 - 122
        {1560, 600, 26, 488},
        {1560, 500, 0, 488},   // 225 - 244 is not positive
    };
    for (const row &r : k_rows) {
        int top = -1, h = -1;
        banner_band(r.pw, r.ph, &top, &h);
        EXPECT_EQ(top, r.top) << r.pw << "x" << r.ph;
        EXPECT_EQ(h, r.height) << r.pw << "x" << r.ph;
    }
}

TEST(BannerFade, TopUntouchedBottomExactlyBackground)
{
    const int w = 7, h = 244;
    std::vector<uint8_t> px(w * h * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 37 + 11);
    std::vector<uint8_t> orig = px;
    banner_fade(px.data(), w, h, w * 4);
    for (int y = 0; y < h; y++) {
        double t = (double)y / (h - 1);
        for (int x = 0; x < w; x++) {
            const uint8_t *p = &px[(y * w + x) * 4], *o = &orig[(y * w + x) * 4];
            EXPECT_EQ(p[3], o[3]) << "the fourth byte is never touched";
            if (t < 0.55) {
                EXPECT_EQ(0, memcmp(p, o, 3)) << "row " << y;
            }
            if (y == h - 1) {
                EXPECT_EQ(p[0], 20);
                EXPECT_EQ(p[1], 10);
                EXPECT_EQ(p[2], 7);
            }
        }
    }
    // a row in the fade lies between the picture and the background
    int y = (int)(0.8 * (h - 1));
    const uint8_t white[3] = {255, 255, 255};
    std::vector<uint8_t> one(w * h * 4, 255);
    banner_fade(one.data(), w, h, w * 4);
    EXPECT_LT(one[(y * w) * 4], white[0]);
    EXPECT_GT(one[(y * w) * 4], 20);
}

// Every path below the root is formed with fit in MAX_PATH (260) characters: at the limit each
// one fits, one character deeper at least one would be cut.
TEST(RootLimit, EveryPathFitsAtTheLimitAndNotAllBeyond)
{
    const size_t cap = 260;
    int limit = root_limit(cap);
    EXPECT_EQ(limit, 227) << "build\\saves\\after-prologue\\save is the longest, at 31 characters";
    std::wstring at(limit, L'r'), beyond(limit + 1, L'r');
    int cut = 0;
    for (const wchar_t *rel : k_root_paths) {
        wchar_t out[260];
        EXPECT_TRUE(fit(out, cap, L"%ls\\%ls", at.c_str(), rel)) << rel;
        cut += !fit(out, cap, L"%ls\\%ls", beyond.c_str(), rel);
    }
    EXPECT_GT(cut, 0);
    EXPECT_EQ(root_limit(33), 0) << "a buffer that holds only the longest path leaves no room for a root";
    EXPECT_EQ(root_limit(10), 0);
}

// The program's folder asked for a file past MAX_PATH: the extended form of each kind of full path.
TEST(LongForm, DriveNetworkAndExtendedPaths)
{
    struct row {
        const wchar_t *path, *expected;  // expected null: no extended form
    };
    const row k_rows[] = {
        {L"C:\\Juegos\\Tarnwick", L"\\\\?\\C:\\Juegos\\Tarnwick"},
        {L"d:\\", L"\\\\?\\d:\\"},
        {L"C:", L"\\\\?\\C:"},  // the program in a drive's root
        {L"\\\\servidor\\juegos\\Tarnwick", L"\\\\?\\UNC\\servidor\\juegos\\Tarnwick"},
        {L"\\\\?\\C:\\Juegos", L"\\\\?\\C:\\Juegos"},
        {L"\\\\?\\UNC\\servidor\\juegos", L"\\\\?\\UNC\\servidor\\juegos"},
        {L"\\\\.\\C:\\Juegos", nullptr},  // a device name
        {L"\\\\\\servidor", nullptr},
        {L"Juegos\\Tarnwick", nullptr},  // relative
        {L"\\Juegos", nullptr},          // no drive
        {L"1:\\Juegos", nullptr},
        {L"\u00c9:\\Juegos", nullptr},  // drive letters are A to Z
        {L"", nullptr},
    };
    for (const row &r : k_rows) {
        wchar_t out[300] = L"x";
        EXPECT_EQ(long_form(out, 300, r.path), r.expected != nullptr) << r.path;
        EXPECT_STREQ(out, r.expected ? r.expected : L"") << r.path;
    }
    std::wstring deep = L"C:\\" + std::wstring(300, L'x');
    wchar_t out[300] = L"x";
    EXPECT_FALSE(long_form(out, 300, deep.c_str())) << "never cut";
    EXPECT_STREQ(out, L"");
}
