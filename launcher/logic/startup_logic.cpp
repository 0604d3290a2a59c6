/*
 * Startup arithmetic and paths: rounded scaling and a DPI choice that fits the screen, a
 * build-flag test, the root-relative path table and the root length it allows, long-path prefixes,
 * and the banner band placement and fade. dpi_fit rests on mul_div, and root_limit measures
 * k_root_paths.
 */
#include "logic.h"

#include <wchar.h>

// a*b/c in 64 bits, rounded half away from zero: 1000*96/144 is 666.67 and gives 667; -1 for c ==
// 0 or a quotient beyond int.
int mul_div(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long p = (long long)a * b;
    int neg = (p < 0) != (c < 0);
    long long ap = p < 0 ? -p : p;
    long long ac = c < 0 ? -(long long)c : c;
    long long q = (ap + ac / 2) / ac;
    if (q > 0x7fffffff)
        return -1;
    return neg ? (int)-q : (int)q;
}

// Accepts 48 to 960 after optional blanks and sign; trailing text is ignored, so "120dpi" is 120,
// and anything else gives 0.
int dpi_parse(const wchar_t *value)
{
    if (!value || !*value)
        return 0;
    const wchar_t *p = value;
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L'\v' || *p == L'\f')
        p++;
    int neg = 0;
    if (*p == L'+' || *p == L'-')
        neg = *p++ == L'-';
    if (*p < L'0' || *p > L'9')
        return 0;
    long v = 0;
    while (*p >= L'0' && *p <= L'9') {
        v = v * 10 + (*p++ - L'0');
        if (v > 100000)
            return 0;
    }
    if (neg)
        v = -v;
    return v >= 48 && v <= 960 ? (int)v : 0;
}

int dpi_fit(int dpi, int availw, int availh, int cw, int ch)
{
    // The DPI at which content of cw by ch units at 96 fills the space: 1000 by 700 for 780 by 720
    // gives 123 and 93, so 120 drops to 93; results below 49 become 48.
    int fw = mul_div(availw, 96, cw);
    int fh = mul_div(availh, 96, ch);
    int fit = fw < fh ? fw : fh;
    if (fit < dpi)
        dpi = fit >= 49 ? fit : 48;
    return dpi;
}

int has_build_flag(const wchar_t *args)
{
    // Matches anywhere in args, so "--builder" also counts.
    return args && wcsstr(args, L"--build") != 0;
}

const wchar_t *const k_root_paths[rp_count] = {
    L"scripts\\setup.py",
    L"build",
    L"config",
    L"config\\graphics.ini",
    L"config\\controllers.ini",
    L"config\\mods.ini",
    L"config\\perfiles\\*.ini",
    L"mods",
    L"build\\game_native.exe",
    L"build\\game.dll",
    L"targets\\exefs\\main.elf",
    L"targets\\exefs\\main",
    L"targets\\romfs",
    L"targets\\sysdata\\fonts",
    L"deps\\python\\python.exe",
    L"build\\launcher_art.bmp",
    L"build\\quillmere2.ico",
    L"build\\setup_state.json",
    L"build\\logs",
    L"build\\logs\\compile.log",
    L"build\\play",
    L"build\\play\\userdata",
    L"build\\play\\userdata\\save",
    L"build\\play\\stdout.txt",
    L"build\\saves\\after-prologue",
    L"build\\saves\\after-prologue\\save",
    L"tarnwick-report.zip",
};

int root_limit(size_t cap)
{
    size_t longest = 0;
    for (const wchar_t *rel : k_root_paths)
        if (wcslen(rel) > longest)
            longest = wcslen(rel);
    // Room left for the root after the longest relative path, its separator and the NUL; 0 when
    // cap cannot hold them.
    return cap < longest + 2 ? 0 : (int)(cap - longest - 2);
}

int long_form(wchar_t *out, size_t n, const wchar_t *path)
{
    if (wcsncmp(path, L"\\\\?\\", 4) == 0)
        return fit(out, n, L"%ls", path);
    wchar_t drive = path[0] | 0x20;
    if (drive >= L'a' && drive <= L'z' && path[1] == L':' && (path[2] == L'\\' || !path[2]))
        return fit(out, n, L"\\\\?\\%ls", path);
    // \\server\share; \\.\ names a device, not a folder
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] && !wcschr(L"\\.?", path[2]))
        return fit(out, n, L"\\\\?\\UNC\\%ls", path + 2);
    if (n)
        out[0] = 0;
    return 0;
}

void banner_band(int pw, int ph, int *top, int *height)
{
    // Keeps a 780:244 proportion to pw and centers the band at 45% of ph: pw 780, ph 700 gives
    // height 244 and top 315 - 122 = 193; the band is then held inside 0..ph.
    int bandh = (int)((double)pw * 244 / 780);
    int t = (int)(ph * 0.45) - bandh / 2;
    if (t <= 0)
        t = 0;
    if (t + bandh > ph)
        bandh = ph - t;
    *top = t;
    *height = bandh;
}

void banner_fade(uint8_t *pixels, int width, int height, int stride)
{
    static const int bg[3] = {20, 10, 7};  // blue, green, red of the window background
    for (int i = 0; i < height; i++) {
        double t = height > 1 ? (double)i / (height - 1) : 0.0;
        // The top 55% is untouched; below it b falls linearly to 0 at the last row and a
        // smoothstep blends toward bg, so at t 0.775 b and s are both 0.5.
        double b = t < 0.55 ? 1.0 : 1.0 - (t - 0.55) / 0.45;
        double s = b * b * (3 - 2 * b);
        uint8_t *row = pixels + (size_t)i * stride;
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++) {
                uint8_t *px = row + x * 4 + c;
                *px = (uint8_t)(int)(*px * s + bg[c] * (1 - s) + 0.5);
            }
    }
}
