// Reading the mods folder for the tree command and for the build's mods step.
#include "mods.h"

#include "standin.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>

// The launcher's own key normalisation: lower-case ASCII, "/" for "\", and
// " :: " between a file and its block whatever the blanks around "::".
std::string mods_norm(const std::string &key)
{
    // Leading blanks are skipped and trailing blanks or CR dropped. Only ASCII is lower-cased, and
    // output stops growing once it reaches 695 bytes. For example, "  Foo\Bar.pchtxt::  Blk "
    // becomes "foo/bar.pchtxt :: blk".
    std::string r;
    size_t i = key.find_first_not_of(" \t");
    if (i == std::string::npos)
        return r;
    while (i < key.size() && r.size() < 695) {
        if (key[i] == ':' && i + 1 < key.size() && key[i + 1] == ':') {
            while (!r.empty() && (r.back() == ' ' || r.back() == '\t'))
                r.pop_back();
            r += " :: ";
            i += 2;
            while (i < key.size() && (key[i] == ' ' || key[i] == '\t'))
                i++;
            continue;
        }
        char c = key[i++];
        r += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r'))
        r.pop_back();
    return r;
}

static std::string trim(const std::string &s)
{
    // A string of only blanks, tabs and CR gives an empty result.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Splits on LF and keeps any CR, which callers trim. A final LF adds no empty line, and "a\n\nb"
// gives "a", "", "b".
static std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Switches of [mods]: normalised key -> 1 on, 0 off. Later lines win.
static std::map<std::string, int> read_switches(const std::wstring &ini)
{
    // A missing file gives an empty map, so every default applies. Section names are compared
    // lower-case, so [MODS] counts.
    std::map<std::string, int> sw;
    std::string text;
    if (!read_file(ini, text))
        return sw;
    bool in_mods = false;
    for (const std::string &raw : split_lines(text)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            size_t end = line.find(']');
            in_mods = lower(line.substr(1, end == std::string::npos ? std::string::npos : end - 1)) == "mods";
            continue;
        }
        // The split is at the last '=', so a key may itself hold '='.
        size_t eq = line.rfind('=');
        if (!in_mods || eq == std::string::npos)
            continue;
        // Values are matched by prefix after lower-casing, so "On ; mine" counts as on. Any other
        // value is ignored and keeps an earlier line's setting.
        std::string value = lower(trim(line.substr(eq + 1)));
        if (value.compare(0, 3, "off") == 0)
            sw[mods_norm(line.substr(0, eq))] = 0;
        else if (value.compare(0, 2, "on") == 0)
            sw[mods_norm(line.substr(0, eq))] = 1;
    }
    return sw;
}

static int switch_of(const std::map<std::string, int> &sw, const std::string &key, int fallback)
{
    // The key is normalised as the stored keys were, so different spellings of the same key match.
    auto it = sw.find(mods_norm(key));
    return it == sw.end() ? fallback : it->second;
}

struct entry {
    std::wstring name;
    bool dir;
};

// Folder entries without "." names, sorted without regard to ASCII case.
static std::vector<entry> listing(const std::wstring &dir)
{
    // Any name starting with '.' is skipped, not only "." and "..". A missing folder gives an
    // empty list.
    std::vector<entry> all;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return all;
    do {
        if (fd.cFileName[0] != L'.')
            all.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // Sorting by lower-cased name makes the order, and so the signature, independent of how the
    // file system lists entries.
    std::sort(all.begin(), all.end(),
              [](const entry &a, const entry &b) { return lower(utf8(a.name)) < lower(utf8(b.name)); });
    return all;
}

static bool has_ext(const std::wstring &name, const wchar_t *ext)
{
    // The name must be longer than the extension, so a file called only ".ips" does not count.
    // Only the name is lower-cased, so callers pass ext in lower case.
    std::string n = lower(utf8(name)), e = utf8(ext);
    return n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
}

// Accepts an offset of 1 to 8 hex digits, then either a quoted string or hex bytes separated by
// spaces with an even digit count. "0012AB 1F2E" passes, while "0012AB 1F2" (three digits) and a
// tab inside the bytes fail.
static bool patch_line_ok(const std::string &line)
{
    size_t sp = line.find_first_of(" \t");
    if (sp == 0 || sp == std::string::npos || sp > 8)
        return false;
    for (size_t i = 0; i < sp; i++)
        if (!isxdigit((unsigned char)line[i]))
            return false;
    std::string value = trim(line.substr(sp));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return true;
    if (value.empty())
        return false;
    int digits = 0;
    for (char c : value) {
        if (isxdigit((unsigned char)c))
            digits++;
        else if (c != ' ')
            return false;
    }
    return digits % 2 == 0;
}

// Blocks of a .pchtxt: a comment line before @enabled/@disabled titles the
// block; @stop ends it; other @ lines are header flags.
static void parse_pchtxt(const std::string &text, const std::string &file_key, mod_file &f)
{
    // A comment only titles a block while none is open, and the last comment before
    // @enabled/@disabled wins. An untitled block's key uses its 1-based position, for example
    // "mods/a.pchtxt :: #2". n counts blank lines too, so a warning names the file's real line.
    // Only the first bad line is warned about, and lines outside a block are ignored.
    std::string title;
    mod_block *cur = nullptr;
    int n = 0;
    for (const std::string &raw : split_lines(text)) {
        n++;
        std::string line = trim(raw);
        if (line.empty())
            continue;
        if (line.compare(0, 2, "//") == 0 || line[0] == '#') {
            if (!cur)
                title = trim(line.substr(line[0] == '#' ? 1 : 2));
            continue;
        }
        std::string low = lower(line);
        if (low.compare(0, 8, "@enabled") == 0 || low.compare(0, 9, "@disabled") == 0) {
            f.blocks.push_back(mod_block());
            cur = &f.blocks.back();
            cur->in_file = low[1] == 'e';
            std::replace(title.begin(), title.end(), '\t', ' ');  // a record field holds no TAB
            cur->title = title;
            char num[32];
            snprintf(num, sizeof num, "#%u", (unsigned)f.blocks.size());
            cur->key = file_key + " :: " + (title.empty() ? std::string(num) : title);
            title.clear();
            continue;
        }
        if (low.compare(0, 5, "@stop") == 0) {
            cur = nullptr;
            continue;
        }
        if (line[0] == '@' || !cur)
            continue;
        if (!patch_line_ok(line) && f.warn.empty()) {
            char msg[80];
            snprintf(msg, sizeof msg, "línea %d: no es un parche (offset y bytes en hexadecimal)", n);
            f.warn = msg;
        }
        cur->lines.push_back(line);
    }
    if (f.blocks.empty() && f.warn.empty())
        f.warn = "no tiene bloques @enabled ni @disabled";
}

static void read_patch(const std::wstring &path, const std::string &key, mod_file &f)
{
    std::string bytes;
    read_file(path, bytes);
    if (has_ext(path, L".ips")) {
        // An IPS needs at least 8 bytes, a leading "PATCH", and "EOF" within the last 6 bytes. An
        // empty file is stored as one NUL byte, so ips stays non-empty and still marks the file as
        // IPS.
        if (bytes.size() < 8 || bytes.compare(0, 5, "PATCH") != 0 || bytes.find("EOF", bytes.size() - 6) == std::string::npos)
            f.warn = "no es un parche IPS (falta PATCH o EOF)";
        f.ips = bytes.empty() ? std::string(1, '\0') : bytes;
    } else {
        parse_pchtxt(bytes, key, f);
    }
}

// Patch files anywhere below a mod folder, romfs\ excepted.
static void collect(const std::wstring &dir, const std::string &rel, mod_item &m)
{
    // romfs is skipped only directly under the mod folder; deeper folders of that name are
    // searched. File keys join the mod key and the relative path with '/', for example
    // "MyMod/exefs/a.pchtxt".
    for (const entry &e : listing(dir)) {
        std::string part = rel.empty() ? utf8(e.name) : rel + "/" + utf8(e.name);
        if (e.dir) {
            if (!(rel.empty() && lower(utf8(e.name)) == "romfs"))
                collect(dir + L"\\" + e.name, part, m);
        } else if (has_ext(e.name, L".pchtxt") || has_ext(e.name, L".ips")) {
            mod_file f;
            f.key = m.key + "/" + part;
            f.name = part;
            read_patch(dir + L"\\" + e.name, f.key, f);
            m.files.push_back(f);
        }
    }
}

// CR, LF and TAB become spaces, and the text is trimmed. If the cut at limit bytes falls on a
// UTF-8 continuation byte, it moves back to that character's lead byte, so no character is split.
static std::string one_line(const std::string &text, size_t limit)
{
    std::string r;
    for (char c : text)
        r += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    r = trim(r);
    if (r.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && ((unsigned char)r[cut] & 0xC0) == 0x80)
            cut--;
        r.resize(cut);
    }
    return r;
}

// Each top-level folder or loose patch file becomes one mod, and other files are skipped. romfs is
// 0 without a romfs folder, 1 with patches beside it and 2 when it is all the mod has. Mods and
// files default to on; blocks default to their @enabled or @disabled state.
std::vector<mod_item> mods_scan(const std::wstring &modsdir, const std::wstring &ini)
{
    std::map<std::string, int> sw = read_switches(ini);
    std::vector<mod_item> mods;
    for (const entry &e : listing(modsdir)) {
        mod_item m;
        m.key = m.name = utf8(e.name);
        std::wstring path = modsdir + L"\\" + e.name;
        if (e.dir) {
            collect(path, std::string(), m);
            bool romfs = is_dir(path + L"\\romfs");
            m.romfs = romfs ? (m.files.empty() ? 2 : 1) : 0;
            if (!romfs && m.files.empty())
                m.warn = "no contiene parches (.pchtxt, .ips) ni una carpeta romfs";
            std::string info;
            if (read_file(path + L"\\info.txt", info))
                m.info = one_line(info, 600);
        } else if (has_ext(e.name, L".pchtxt") || has_ext(e.name, L".ips")) {
            mod_file f;
            // A loose patch keeps its blocks on the mod itself, and its warning becomes the mod's.
            read_patch(path, m.key, f);
            m.warn = f.warn;
            m.blocks = f.blocks;
            if (!f.ips.empty()) {
                f.key = m.key;
                m.files.push_back(f);  // a loose .ips patches as a whole, under the mod's own key
            }
        } else {
            continue;
        }
        m.on = switch_of(sw, m.key, 1);
        for (mod_file &f : m.files) {
            f.on = switch_of(sw, f.key, 1);
            for (mod_block &b : f.blocks)
                b.on = switch_of(sw, b.key, b.in_file);
        }
        for (mod_block &b : m.blocks)
            b.on = switch_of(sw, b.key, b.in_file);
        mods.push_back(m);
    }
    return mods;
}

// 64-bit FNV-1a over the bytes, followed by a 0xFF byte, so "ab" + "c" and "a" + "bc" hash
// differently.
static void digest(unsigned long long &h, const std::string &bytes)
{
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    h ^= 0xFF;
    h *= 1099511628211ULL;
}

// Only blocks that are on are counted and hashed. Their keys are hashed normalised, so re-spelling
// a key in mods.ini leaves the signature unchanged.
static void digest_blocks(unsigned long long &h, int &count, const std::vector<mod_block> &blocks)
{
    for (const mod_block &b : blocks) {
        if (!b.on)
            continue;
        count++;
        digest(h, mods_norm(b.key));
        for (const std::string &l : b.lines)
            digest(h, l);
    }
}

// Mods and files that are off are skipped along with their warnings. The first warning found on an
// active one returns "error" and fills message. With nothing active the result is "none";
// otherwise it is "code-<count>-<16 hex digits>".
std::string mods_signature(const std::vector<mod_item> &mods, std::string &message)
{
    unsigned long long h = 1469598103934665603ULL;
    int count = 0;
    message.clear();
    for (const mod_item &m : mods) {
        if (!m.on)
            continue;
        if (!m.warn.empty()) {
            message = "El mod «" + m.name + "» no se puede usar (" + m.warn + "): apágalo o quítalo de mods\\.";
            return "error";
        }
        digest_blocks(h, count, m.blocks);
        for (const mod_file &f : m.files) {
            if (!f.on)
                continue;
            if (!f.warn.empty()) {
                message = "«" + f.key + "» no se puede usar (" + f.warn + "): apágalo o quítalo de mods\\.";
                return "error";
            }
            if (!f.ips.empty()) {
                count++;
                digest(h, mods_norm(f.key));
                digest(h, f.ips);
            }
            digest_blocks(h, count, f.blocks);
        }
    }
    if (count == 0)
        return "none";
    char sig[64];
    snprintf(sig, sizeof sig, "code-%d-%016llx", count, h);
    return sig;
}

// Fields: key, on, in_file, line count, and the title, or for an untitled block the part after its
// last " :: ". For example: "block\tm/a.pchtxt :: #2\t1\t1\t3\t#2".
static void block_records(std::string &out, const std::vector<mod_block> &blocks)
{
    for (const mod_block &b : blocks) {
        char num[32];
        snprintf(num, sizeof num, "\t%d\t%d\t%u\t", b.on, b.in_file, (unsigned)b.lines.size());
        out += "block\t" + b.key + num + (b.title.empty() ? b.key.substr(b.key.rfind(" :: ") + 4) : b.title) + "\n";
    }
}

std::string mods_records(const std::vector<mod_item> &mods)
{
    static const char *k_romfs[] = {"", "romfs", "romfs-only"};
    std::string out;
    for (const mod_item &m : mods) {
        out += "mod\t" + m.key + "\t" + (m.on ? "1" : "0") + "\t" + m.name;
        // A romfs mod always writes the warning field, even empty, so the romfs kind stays the
        // fifth field.
        if (m.romfs)
            out += "\t" + m.warn + "\t" + k_romfs[m.romfs];
        else if (!m.warn.empty())
            out += "\t" + m.warn;
        out += "\n";
        if (!m.info.empty())
            out += "info\t" + m.key + "\t" + m.info + "\n";
        block_records(out, m.blocks);
        for (const mod_file &f : m.files) {
            if (f.key == m.key)
                continue;  // a loose .ips is the mod itself
            out += "file\t" + f.key + "\t" + (f.on ? "1" : "0") + "\t" + f.name;
            if (!f.warn.empty())
                out += "\t" + f.warn;
            out += "\n";
            block_records(out, f.blocks);
        }
    }
    // The last record is the state line: the signature, plus a TAB and the message when there is
    // one.
    std::string message;
    std::string sig = mods_signature(mods, message);
    out += "state\t" + sig + (message.empty() ? std::string() : "\t" + message) + "\n";
    return out;
}
