// Reading the mods tool's records into the list: 5,000 and 50,000 entries, each with and
// without as many unsaved switches of the previous list to carry over. Linear growth keeps
// the ratio of the two sizes near 10; a carry-over that grew as the square would make it 100.
// Beside it, writing as many changed switches into config\mods.ini's lines.
#include "logic.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// n entries: mods of one patch file with eight blocks each.
static std::string records(int n)
{
    std::string t;
    char line[256];
    for (int m = 0; m * 10 < n; m++) {
        snprintf(line, sizeof line, "mod\tMod %05d\t1\tMod %05d\ninfo\tMod %05d\tA mod for the benchmark.\n", m, m, m);
        t += line;
        snprintf(line, sizeof line, "file\tMod %05d/exefs/patch.pchtxt\t1\texefs/patch.pchtxt\n", m);
        t += line;
        for (int b = 1; b <= 8; b++) {
            snprintf(line, sizeof line, "block\tMod %05d/exefs/patch.pchtxt :: Block %d\t1\t1\t3\tBlock %d\n", m, b, b);
            t += line;
        }
    }
    t += "state\tcode-1-0011223344556677\n";
    return t;
}

static mod_entry *read(const std::string &text, const mod_entry *prev, int prevn, int *n)
{
    char want[80];
    wchar_t err[600];
    mods_reader r;
    mods_read_init(&r, prev, prevn, want, err);
    mods_read_text(&r, text.c_str());
    mods_read_end(&r);
    *n = r.mn;
    return r.mi;
}

// Median milliseconds of a reading; with carry, every entry of the previous list is switched.
static double time_read(const std::string &text, bool carry)
{
    int n = 0;
    mod_entry *prev = read(text, nullptr, 0, &n);
    if (carry)
        for (int i = 0; i < n; i++)
            prev[i].want = !prev[i].built;
    std::vector<double> ms;
    for (int run = 0; run < 7; run++) {
        auto t0 = std::chrono::steady_clock::now();
        int got = 0;
        mod_entry *list = read(text, prev, n, &got);
        auto t1 = std::chrono::steady_clock::now();
        if (got != n || (carry && list[n - 1].want == list[n - 1].built))
            fprintf(stderr, "bench: wrong reading\n");
        free(list);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    free(prev);
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Median milliseconds of writing every entry of the list, all changed, into a new file's lines.
static double time_write(const std::string &text)
{
    int n = 0;
    mod_entry *list = read(text, nullptr, 0, &n);
    for (int i = 0; i < n; i++)
        list[i].want = !list[i].built;
    std::vector<double> ms;
    for (int run = 0; run < 7; run++) {
        ini_doc d;
        ini_init(&d);
        mods_head(&d);
        auto t0 = std::chrono::steady_clock::now();
        mods_edit(&d, list, n);
        auto t1 = std::chrono::steady_clock::now();
        if (d.count != n + 9)
            fprintf(stderr, "bench: wrong writing\n");
        ini_free(&d);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    free(list);
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int main()
{
    std::string small = records(5000), big = records(50000);
    double s0 = time_read(small, false), s1 = time_read(small, true);
    double b0 = time_read(big, false), b1 = time_read(big, true);
    printf("mods record reading (median of 7)\n");
    printf("   5,000 entries: %8.2f ms   with 5,000 unsaved switches: %8.2f ms   ratio %.2f\n", s0, s1, s1 / s0);
    printf("  50,000 entries: %8.2f ms   with 50,000 unsaved switches: %7.2f ms   ratio %.2f\n", b0, b1, b1 / b0);
    printf("  growth 5,000 -> 50,000: %.1fx without, %.1fx with carry-over (linear: about 10)\n", b0 / s0, b1 / s1);
    double w0 = time_write(small), w1 = time_write(big);
    printf("writing every switch changed into a new mods.ini: 5,000 %.2f ms, 50,000 %.2f ms (growth %.1fx)\n", w0,
           w1, w1 / w0);
    return 0;
}
