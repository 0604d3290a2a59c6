// What a settings save costs on a large file: load, the eighteen settings set, save. Timed
// against the least any safe writer does: read the bytes, write them to a temporary file and
// move it onto the file.
#include "project.h"
#include "tarnwick.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One ini_set call, its fields passed as given; the twelve rows with a null section have cut 0,
// and the six in "general" have cut 1.
struct key_set {
    const char *section, *key, *value;
    int cut;
};

// The settings model's eighteen writes: graphics keys anywhere, controller keys in [general].
const key_set k_sets[] = {
    {0, "renderer", "opengl", 0},      {0, "profile", "low", 0},         {0, "window", "borderless", 0},
    {0, "width", "1920", 0},           {0, "height", "1080", 0},         {0, "vsync", "clock", 0},
    {0, "latency", "low", 0},          {0, "resolution_scale", "1.5", 0}, {0, "anisotropic_filtering", "16", 0},
    {0, "aspect", "stretch", 0},       {0, "frame_time_overlay", "on", 0}, {0, "frame_rate", "90", 0},
    {"general", "layout", "labels", 1}, {"general", "button_prompts", "xbox", 1},
    {"general", "deadzone", "0.20", 1}, {"general", "rumble", "off", 1},
    {"general", "rumble_strength", "1.5", 1}, {"general", "input", "keyboard", 1},
};

// 20,000 CRLF lines: sections of commented keys, half of the settings already present.
std::string big_file()
{
    std::string s;
    char line[160];
    int n = 0, sec = 0;
    auto add = [&](const char *text) {
        s += text;
        s += "\r\n";
        n++;
    };
    add("; settings of every kind, explained where they stand");
    add("[general]");
    // Every other setting, i = 0, 2, ..., 16: nine keys from renderer to rumble_strength go into
    // [general] with the value 0, so half of the eighteen keys exist before any set.
    for (int i = 0; i < 18; i += 2) {
        snprintf(line, sizeof line, "%s = %s ; as shipped", k_sets[i].key, "0");
        add(line);
    }
    while (n < 19999) {
        snprintf(line, sizeof line, "[section_%d]", sec++);
        add(line);
        for (int k = 0; k < 24 && n < 19997; k++) {
            snprintf(line, sizeof line, "; what option_%d_%d does, and its allowed values", sec, k);
            add(line);
            snprintf(line, sizeof line, "option_%d_%d = value %d   ; default %d", sec, k, k * 7, k);
            add(line);
        }
        add("");
    }
    s += "last_key = 1";  // no final line end, as hand-edited files often have
    return s;
}

double now_ms()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / f.QuadPart;
}

// Only ini_save decides success, and only a return of exactly 1 counts; the document is freed
// either way.
bool doc_save(const std::wstring &path)
{
    ini_doc d;
    ini_load(&d, path.c_str());
    for (const key_set &k : k_sets)
        ini_set(&d, k.section, k.key, k.cut, k.value);
    bool ok = ini_save(&d, path.c_str()) == 1;
    ini_free(&d);
    return ok;
}

// The least a safe save does: all bytes are read into memory, path.tmp is written, then it is
// moved over the path. Returns false on a failed open, a short write, a failed close or a failed
// move.
bool plain_copy(const std::wstring &path)
{
    FILE *f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return false;
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    std::wstring tmp = path + L".tmp";
    FILE *o = _wfopen(tmp.c_str(), L"wb");
    if (!o)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), o) == bytes.size();
    ok = fclose(o) == 0 && ok;
    return ok && MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Sorts a copy; with an even count it gives the upper middle value. It needs at least one value,
// which runs >= 1 ensures.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 15;
    if (runs < 1)
        runs = 1;
    fixture::project p;
    const std::string bytes = big_file();
    std::wstring ours = p.at(L"config\\graphics.ini"), theirs = p.at(L"config\\copy.ini");
    std::vector<double> doc, copy;
    // There are runs + 1 rounds, 16 for the default, and round 0 is dropped. Both files are
    // rewritten from the same bytes first, so every timed save starts from the unchanged text.
    for (int i = 0; i <= runs; i++) {
        p.write(L"config\\graphics.ini", bytes);
        p.write(L"config\\copy.ini", bytes);
        double t0 = now_ms();
        if (!plain_copy(theirs))
            return 1;
        double t1 = now_ms();
        if (!doc_save(ours))
            return 1;
        double t2 = now_ms();
        if (i > 0) {  // the first round warms the caches
            copy.push_back(t1 - t0);
            doc.push_back(t2 - t1);
        }
    }
    double d = median(doc), c = median(copy);
    double dmin = *std::min_element(doc.begin(), doc.end()), cmin = *std::min_element(copy.begin(), copy.end());
    printf("20,000-line INI file (%zu bytes), %d runs under Wine      median      best\n", bytes.size(), runs);
    printf("  read, temporary file, move          : %8.2f ms %8.2f ms\n", c, cmin);
    printf("  ini_load, 18 x ini_set, ini_save     : %8.2f ms %8.2f ms\n", d, dmin);
    // The goal is only printed; main returns 0 whatever the ratio.
    printf("  ratio (goal: at most 3)             : %8.2f    %8.2f\n", d / c, dmin / cmin);
    return 0;
}
