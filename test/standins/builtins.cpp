// The larger directives: what a plausible build, tree, report and game do.
#include "mods.h"
#include "standin.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

// The build script's own (English) names of its ten steps.
static const char *k_step[10] = {
    "check bundled tools",    "check your dump", "convert program files", "apply code mods",        "generate tables",
    "translate game code",    "compile",         "make icon",             "link game and launcher", "self-test",
};
// Short names for each step's log file, indexed as k_step is: step n writes
// build\logs\NN-name.log, so step 7 writes 07-compile.log.
static const char *k_steplog[10] = {"tools", "dump", "exefs", "mods", "tables",
                                    "translate", "compile", "icon", "link", "selftest"};

// Prints one progress line for step n. A number outside 1..10 prints "extra step" instead of
// reading past the table. For example, step_line(3, ": ok") gives "[3/10] convert program files:
// ok".
void step_line(int n, const char *suffix)
{
    char line[160];
    snprintf(line, sizeof line, "[%d/10] %s%s\n", n, n >= 1 && n <= 10 ? k_step[n - 1] : "extra step", suffix);
    emit_out(line);
}

// Adds one compiler progress line to compile.log, not to the output. It passes true where every
// other write_file here passes false. Build step 7 deletes the log first and then calls this
// twenty times. For example, (5, 20) gives "[5/20] cc unit005.cpp".
void counter_line(unsigned long done, unsigned long total)
{
    char line[96];
    snprintf(line, sizeof line, "[%lu/%lu] cc unit%03lu.cpp\n", done, total, done);
    write_file(g_root + L"\\build\\logs\\compile.log", line, true);
}

// As Python's json.dumps writes a string: ASCII only, \uXXXX for the rest.
static std::string json_string(const std::wstring &s)
{
    std::string r = "\"";
    for (wchar_t c : s) {
        if (c == L'"' || c == L'\\') {
            r += '\\';
            r += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", (unsigned)c);
            r += u;
        } else {
            r += (char)c;
        }
    }
    return r + "\"";
}

// The raw JSON text of "dump" in an earlier setup_state.json, quotes included.
static std::string old_dump()
{
    std::string text;
    if (!read_file(g_root + L"\\build\\setup_state.json", text))
        return std::string();
    // Only the first "dump" key is read. Scanning starts just after the opening quote (the pattern
    // is 9 bytes long), and a backslash skips the byte after it, so an escaped quote does not end
    // the value. The result runs from the opening quote at at+8 through the closing one.
    size_t at = text.find("\"dump\": \"");
    if (at == std::string::npos)
        return std::string();
    size_t i = at + 9;
    while (i < text.size() && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
    return text.substr(at + 8, i + 1 - (at + 8));
}

static std::string current_mods(std::string &message)
{
    std::vector<mod_item> mods = mods_scan(g_root + L"\\mods", g_root + L"\\config\\mods.ini");
    return mods_signature(mods, message);
}

// With --dump, the new folder is made absolute and JSON-quoted. Without it, the text of the
// previous setup_state.json is kept as it was, so a rebuild that gives no dump still records the
// old one. The mods message is dropped here; only the signature ("none", "error" or "code-...") is
// stored.
void do_state()
{
    std::wstring dump = script_arg(L"--dump");
    std::string d = dump.empty() ? old_dump() : json_string(full(dump));
    std::string message;
    std::string text = "{\n";
    // When there is no dump, old or new, the "dump" key is left out entirely rather than written
    // empty.
    if (!d.empty())
        text += "  \"dump\": " + d + ",\n";
    text += "  \"mods\": \"" + current_mods(message) + "\"\n}\n";
    write_file(g_root + L"\\build\\setup_state.json", text, false);
}

// The game is copied from the folder holding this program. If the game is missing there, or the
// copy fails, an earlier copy in build is kept. Only when build has no copy at all is a
// placeholder written.
void do_outputs()
{
    std::wstring build = g_root + L"\\build";
    mkdirs(build);
    // A running game keeps its file locked; the old one then stays.
    std::wstring game = parent(g_self) + L"\\game_native.exe";
    if (!exists(game) || !copy_file(game, build + L"\\game_native.exe"))
        if (!exists(build + L"\\game_native.exe"))
            write_file(build + L"\\game_native.exe", "MZ stand-in without a game\n", false);
    std::string message;
    // The mods signature is written into game.dll's text, so a change of mods changes the file's
    // contents.
    write_file(build + L"\\game.dll", "stand-in game.dll, mods " + current_mods(message) + "\n", false);
    std::wstring elf = g_root + L"\\targets\\exefs\\main.elf";
    // main.elf is written only when absent, so a scenario a test placed there survives a build.
    if (!exists(elf))
        write_file(elf, "# converted program (stand-in): the game's default run\n", false);
}

// Appends v as two bytes, low byte first, as BMP and ICO headers need.
static void put16(std::string &b, unsigned v)
{
    b += (char)(v & 0xFF);
    b += (char)((v >> 8) & 0xFF);
}

// Appends v as four little-endian bytes, for example 54 as 36 00 00 00.
static void put32(std::string &b, unsigned long v)
{
    put16(b, v & 0xFFFF);
    put16(b, (v >> 16) & 0xFFFF);
}

// Writes a 40-byte BITMAPINFOHEADER in field order: header size, width, height, planes, bit count,
// compression 0 (BI_RGB), image size, two resolution fields, and two zero colour counts.
static void info_header(std::string &b, int w, int h, int bits, unsigned long size)
{
    put32(b, 40);
    put32(b, (unsigned long)w);
    put32(b, (unsigned long)h);
    put16(b, 1);
    put16(b, (unsigned)bits);
    put32(b, 0);
    put32(b, size);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
}

// A night sky over gold hills: enough picture for the banner's band and fade.
static void art_pixel(int x, int y, int w, int h, unsigned char *bgr)
{
    // t runs from 0 at the top row to near 1 at the bottom. Pixels below the wavy line near 0.62
    // get hill colours, and the rest get sky colours. Bytes are stored blue, green, red; at t = 1
    // a hill pixel is (40, 120, 170).
    double t = (double)y / h;
    double hill = 0.62 + 0.06 * std::sin(x * 6.2832 / w * 3) + 0.025 * std::sin(x * 6.2832 / 97);
    if (t > hill) {
        bgr[0] = 40;
        bgr[1] = (unsigned char)(120 + 60 * (1 - t));
        bgr[2] = (unsigned char)(170 + 60 * (1 - t));
    } else {
        bgr[0] = (unsigned char)(90 + 120 * t);
        bgr[1] = (unsigned char)(30 + 60 * t);
        bgr[2] = (unsigned char)(20 + 40 * t);
    }
}

void do_art()
{
    const int w = 780, h = 320;
    // Each BMP row is padded to a multiple of 4 bytes. 780 * 3 = 2340 needs no padding, so the
    // file is 54 + 2340 * 320 = 748854 bytes.
    unsigned long row = ((unsigned long)w * 3 + 3) & ~3UL;
    std::string bmp = "BM";
    put32(bmp, 54 + row * h);
    put32(bmp, 0);
    // The pixels start at byte 54: the 14-byte file header plus the 40-byte info header.
    put32(bmp, 54);
    info_header(bmp, w, h, 24, row * h);
    // A positive height means the file stores the bottom row first, which is why y counts down and
    // y = 0 in art_pixel is the top.
    for (int y = h - 1; y >= 0; y--) {  // bottom-up rows
        std::string line(row, '\0');
        for (int x = 0; x < w; x++)
            art_pixel(x, y, w, h, (unsigned char *)&line[x * 3]);
        bmp += line;
    }
    write_file(g_root + L"\\build\\launcher_art.bmp", bmp, false);

    // Icon: 16, 32 and 48 pixels, 32-bit colour with an all-clear AND mask.
    static const int k_sizes[3] = {16, 32, 48};
    std::string head, images;
    // ICONDIR: reserved 0, type 1 (icon), three images.
    put16(head, 0);
    put16(head, 1);
    put16(head, 3);
    // The first image follows the 6-byte directory and three 16-byte entries, at offset 54. For s
    // = 16, the mask row is 4 bytes and the image is 40 + 1024 + 64 = 1128 bytes, so the 32-pixel
    // image starts at 1182.
    unsigned long offset = 6 + 16 * 3;
    for (int s : k_sizes) {
        unsigned long mask_row = ((unsigned long)(s + 31) / 32) * 4;
        unsigned long size = 40 + (unsigned long)s * s * 4 + mask_row * s;
        head += (char)s;
        head += (char)s;
        head += '\0';
        head += '\0';
        put16(head, 1);
        put16(head, 32);
        put32(head, size);
        put32(head, offset);
        offset += size;
        // An icon image's header gives twice the height, because the colour pixels and the AND
        // mask are counted together.
        info_header(images, s, s * 2, 32, (unsigned long)s * s * 4 + mask_row * s);
        for (int y = s - 1; y >= 0; y--)
            for (int x = 0; x < s; x++) {
                // Doubled coordinates measured from pixel centres make dx^2 + dy^2 <= s^2 a disc
                // of diameter s. For s = 16, the corner pixel has dx = dy = -15, and 450 > 256
                // puts it outside. Inside pixels are opaque, outside pixels are all zero.
                int dx = 2 * x - s + 1, dy = 2 * y - s + 1;
                bool in = dx * dx + dy * dy <= s * s;
                images += (char)(in ? 92 : 0);
                images += (char)(in ? 178 : 0);
                images += (char)(in ? 222 : 0);
                images += (char)(in ? 255 : 0);
            }
        images += std::string(mask_row * s, '\0');
    }
    write_file(g_root + L"\\build\\quillmere2.ico", head + images, false);
}

// Writes a two-file seed under build\saves\after-prologue, the folder the launcher seeds user data
// from in the e2e tests.
void do_seed()
{
    std::wstring seed = g_root + L"\\build\\saves\\after-prologue";
    write_file(seed + L"\\save\\slot01.sav", "stand-in save after the prologue\n", false);
    write_file(seed + L"\\system.dat", "stand-in system data\n", false);
}

// The signature plus 18 zero bytes form the 22-byte end record of a ZIP with no entries and no
// comment.
void do_report()
{
    // An empty ZIP archive: just its end-of-central-directory record.
    std::string zip = "PK\x05\x06";
    zip += std::string(18, '\0');
    write_file(g_root + L"\\tarnwick-report.zip", zip, false);
    emit_out("report: " + utf8(g_root) + "\\tarnwick-report.zip\n");
}

// The first argument must be "tree", otherwise usage is printed and finish(2) is called. Any
// --ini= sets the switches file, with the last one winning. The first other argument is the mods
// folder, and any later one, such as TARGET, is ignored.
void do_tree()
{
    if (g_args.empty() || g_args[0] != L"tree") {
        emit_err("usage: pchtxt.py tree MODS [TARGET] --ini=FILE\n");
        finish(2);
    }
    std::wstring modsdir, ini;
    for (size_t i = 1; i < g_args.size(); i++) {
        if (g_args[i].compare(0, 6, L"--ini=") == 0)
            ini = g_args[i].substr(6);
        else if (modsdir.empty())
            modsdir = g_args[i];
    }
    emit_out(mods_records(mods_scan(modsdir, ini)));
}

// Fills log for step n. Only step 2 (a dump without exefs\main or romfs\) and step 4 (signature
// "error") return false. Steps 5 and 6 take the default branch.
static bool build_step(int n, const std::wstring &dump, std::string &log)
{
    switch (n) {
    case 1:
        log = "python stand-in: bundled tools present\n";
        break;
    case 2:
        if (dump.empty())
            log = "no --dump: using the converted program already in targets\n";
        else if (!exists(dump + L"\\exefs\\main") || !is_dir(dump + L"\\romfs")) {
            log = "error: " + utf8(dump) + " holds no exefs\\main or no romfs\\\n";
            emit_out(log);
            return false;
        } else
            log = "dump: " + utf8(dump) + "\n";
        break;
    case 3:
        if (!dump.empty()) {
            // Copies the program and only the plain files of sysdata\fonts, ignoring copy
            // failures. The romfs target folder is made even without a dump.
            copy_file(dump + L"\\exefs\\main", g_root + L"\\targets\\exefs\\main");
            std::wstring fonts = dump + L"\\sysdata\\fonts";
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW((fonts + L"\\*").c_str(), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                do
                    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                        copy_file(fonts + L"\\" + fd.cFileName,
                                  g_root + L"\\targets\\sysdata\\fonts\\" + fd.cFileName);
                while (FindNextFileW(h, &fd));
                FindClose(h);
            }
        }
        mkdirs(g_root + L"\\targets\\romfs");
        log = "converted\n";
        break;
    case 4: {
        std::string message;
        std::string sig = current_mods(message);
        log = "mods: " + sig + (message.empty() ? "" : " (" + message + ")") + "\n";
        emit_out(log);
        if (sig == "error")
            return false;
        break;
    }
    case 7:
        // compile.log is restarted, then 20 lines are written 40 ms apart, about 0.8 s, so its
        // progress can be watched.
        DeleteFileW((g_root + L"\\build\\logs\\compile.log").c_str());
        for (unsigned long i = 1; i <= 20; i++) {
            counter_line(i, 20);
            Sleep(40);
        }
        log = "20 units compiled\n";
        break;
    case 8:
        do_art();
        log = "launcher_art.bmp, quillmere2.ico\n";
        break;
    case 9:
        do_outputs();
        log = "game_native.exe, game.dll, main.elf\n";
        break;
    case 10:
        do_state();
        log = "setup_state.json written\n";
        break;
    default:
        log = "done\n";
        break;
    }
    return true;
}

// The dump is made absolute once, so every step sees the same path. A step's log file is written
// even when the step fails, before ": FAILED" and finish(1). A successful step waits step_ms
// before printing ": ok".
void do_build(unsigned long step_ms)
{
    std::wstring dump = script_arg(L"--dump");
    if (!dump.empty())
        dump = full(dump);
    mkdirs(g_root + L"\\build\\logs");
    for (int n = 1; n <= 10; n++) {
        step_line(n, " ...");
        std::string log;
        bool ok = build_step(n, dump, log);
        char name[64];
        snprintf(name, sizeof name, "\\build\\logs\\%02d-%s.log", n, k_steplog[n - 1]);
        write_file(g_root + wide(name), log, false);
        if (!ok) {
            step_line(n, ": FAILED");
            finish(1);
        }
        Sleep(step_ms);
        step_line(n, ": ok");
    }
}

void do_game()
{
    emit_out("Quillmere 2 stand-in: running " + utf8(g_script) + "\n");
    static const char *k_vars[] = {"TROV_ROMFS", "TROV_USERDATA", "TROV_FONTS"};
    for (const char *v : k_vars) {
        wchar_t value[1024];
        // GetEnvironmentVariableW returns the needed size when the value does not fit, so n >=
        // 1024 prints "(unset)" just as a missing variable does.
        DWORD n = GetEnvironmentVariableW(wide(v).c_str(), value, 1024);
        emit_out(std::string(v) + ": " + (n > 0 && n < 1024 ? utf8(value) : std::string("(unset)")) + "\n");
    }
    // Lists mods that are switched on and have a romfs folder, either alongside patches or alone.
    for (const mod_item &m : mods_scan(g_root + L"\\mods", g_root + L"\\config\\mods.ini"))
        if (m.on && m.romfs)
            emit_out("romfs mod: " + m.name + "\n");
    wchar_t userdata[1024];
    DWORD n = GetEnvironmentVariableW(L"TROV_USERDATA", userdata, 1024);
    if (n > 0 && n < 1024)
        write_file(std::wstring(userdata) + L"\\save\\stand-in.sav", "saved by the stand-in\n", false);
    emit_out("hdr: SELFTEST swapchain probe ok\n");
    emit_out("hdr: off (SDR output, stand-in)\n");
    // The one-second pause is what lets the launcher show "En marcha" for a poll or two before the
    // end line.
    Sleep(1000);
    emit_out("game over: a normal end\n");
}
