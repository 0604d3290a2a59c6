// mods_load in the real mods window under Wine: the stand-in mods tool lists a mods folder
// whose tree has 5,000 entries, read with no unsaved switch and with all 5,000 of them
// switched and not saved. The tool's own run is timed apart, so the launcher's share shows.
#include "tarnwick.h"
#include "driver.h"
#include "project.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

static double now_ms()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / f.QuadPart;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 500 mods, each with one patch file of eight blocks: 5,000 entries.
static void mods_folder(const fixture::project &p)
{
    std::string patch;
    for (int b = 1; b <= 8; b++) {
        char block[160];
        // Each block's three address lines print b*16, b*16+4 and b*16+8 as eight hex digits: for
        // block 2 that is 00000020, 00000024 and 00000028.
        snprintf(block, sizeof block, "// Block %d\n@enabled\n%08X 1F2003D5\n%08X C0035FD6\n%08X 20008052\n@stop\n\n", b,
                 b * 16, b * 16 + 4, b * 16 + 8);
        patch += block;
    }
    for (int m = 0; m < 500; m++) {
        wchar_t rel[64];
        _snwprintf(rel, 64, L"mods\\Mod %03d\\exefs\\patch.pchtxt", m);
        // _snwprintf leaves no terminator when it truncates, so the last slot is set by hand.
        rel[63] = 0;
        p.write(rel, patch);
    }
}

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    fixture::project p;
    p.install_python();
    p.install_game();
    mods_folder(p);
    startup(p.root.c_str(), L"Tarnwick.exe");
    HWND main = main_create(SW_SHOW);
    drv::pump_for(50, loop_msg);
    mods_window();
    drv::pump_for(50, loop_msg);
    // 500 mods, each listed once as a mod, once as its patch file and eight times as blocks, give
    // 5,000; any other count stops the bench before any timing.
    if (!g_mwin || g_mn != 5000) {
        fprintf(stderr, "bench: the mods window lists %d entries, not 5000\n", g_mn);
        return 1;
    }

    wchar_t cmd[1040];
    mods_cmdline(cmd, 1040, g_python, g_root, g_modsdir, 0, g_modsini);
    std::vector<double> tool, plain, carried;
    for (int r = 0; r < runs; r++) {
        double t0 = now_ms();
        // Only the time of the tool's own run matters; its captured output is freed unread.
        free(run_capture(cmd));
        tool.push_back(now_ms() - t0);

        t0 = now_ms();
        mods_load();
        plain.push_back(now_ms() - t0);

        // Every entry is switched without saving, so the next mods_load has all 5,000 pending
        // changes to carry into the list it reads.
        for (int i = 0; i < g_mn; i++)
            g_mi[i].want = !g_mi[i].built;
        t0 = now_ms();
        mods_load();
        carried.push_back(now_ms() - t0);
        // Counts the entries whose want still differs from built after the reload; every one
        // should.
        int kept = 0;
        for (int i = 0; i < g_mn; i++)
            kept += g_mi[i].want != g_mi[i].built;
        if (kept != 5000)
            fprintf(stderr, "bench: %d of 5000 switches carried over\n", kept);
        // Undoes the switches so the next round's first mods_load has nothing to carry.
        for (int i = 0; i < g_mn; i++)
            g_mi[i].want = g_mi[i].built;
        drv::pump_for(10, loop_msg);
    }
    double t = median(tool), a = median(plain), b = median(carried);
    printf("mods_load with 5,000 tree entries under Wine (median of %d)\n", runs);
    printf("  the tool's run alone:           %8.1f ms\n", t);
    // The launcher's share is the median load less the median tool run, each median taken on its
    // own.
    printf("  mods_load, nothing to carry:    %8.1f ms   (launcher's share %.1f ms)\n", a, a - t);
    printf("  mods_load, 5,000 carried over:  %8.1f ms   (launcher's share %.1f ms)\n", b, b - t);
    printf("  carried / plain: %.2f   goal: each under 1000 ms\n", b / a);
    DestroyWindow(g_mwin);
    DestroyWindow(main);
    return 0;
}
