// The lines that saving the switches writes into config\mods.ini.
#include "logic.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static mod_entry entry(const char *key, int want, int built)
{
    mod_entry e;
    memset(&e, 0, sizeof e);
    // in_file is set on every entry these tests build. Only want and built differ between rows,
    // and the rows show that an entry whose want equals built writes nothing.
    e.in_file = 1;
    snprintf(e.key, sizeof e.key, "%s", key);
    e.want = want;
    e.built = built;
    return e;
}

// The file's bytes after the entries are written into it; a null file starts a new one.
static std::string save(const char *file, const std::vector<mod_entry> &list)
{
    ini_doc d;
    if (file) {
        // The expectation is checked inside the helper, so a file that fails to parse is reported,
        // but the edit is still run.
        EXPECT_TRUE(ini_parse(&d, file, strlen(file)));
    } else {
        ini_init(&d);
        // A new document gets mods_head's lines, which are the bytes of k_head below, ending in
        // the [mods] header.
        mods_head(&d);
    }
    mods_edit(&d, list.data(), (int)list.size());
    size_t n = 0;
    // ini_join gives n bytes in a malloc'd buffer. The string is built from n rather than a
    // terminator, and the buffer is freed right after.
    char *bytes = ini_join(&d, &n);
    std::string out(bytes, n);
    free(bytes);
    EXPECT_FALSE(d.keep);
    ini_free(&d);
    return out;
}

// Every header line ends in CR LF, so a new file is a CR LF file and its added key lines follow
// that.
static const char k_head[] =
    "; Code mod switches: which of the mods in mods\\ (emulator .pchtxt / .ips files) are built into the game.\r\n"
    "; Written by the launcher's Mods window, read by scripts\\setup.py (step mods) through scripts\\pchtxt.py.\r\n"
    "; <key> = on | off. A key is a mod (the first folder below mods\\, or a file lying directly in it), a file\r\n"
    "; (its path below mods\\, with /), or a block of a .pchtxt (<file> :: <block title>, or <file> :: #<n>).\r\n"
    "; Not listed = the default: on (a block as its @enabled / @disabled line says). A change needs a rebuild:\r\n"
    "; the Mods window's Apply, or python scripts\\setup.py. A mod switched off also leaves out its romfs\\ files\r\n"
    "; (read by the game at start, no rebuild). [prompts]: the button-prompt mods (BUILDING.md).\r\n"
    "[mods]\r\n";

TEST(ModsSave, NewFileByteForByte)
{
    // "same" has want equal to built and is skipped. The block key is written whole, with its " ::
    // #2" part.
    std::vector<mod_entry> list = {entry("mymod", 0, 1), entry("same", 1, 1), entry("mymod/a.pchtxt :: #2", 1, 0)};
    EXPECT_EQ(save(nullptr, list), std::string(k_head) + "mymod = off\r\nmymod/a.pchtxt :: #2 = on\r\n");
}

// The rows show that a matching key line keeps the key as the file spells it and loses its old
// value and comment. A new key goes after the last non-blank line of [mods], using the file's line
// end. A file without [mods] gets one appended after a blank line. A key that begins, after blanks
// or tabs, with [, ; or # is never written. In the "A"/"a" row, "A = off" is added first, and then
// "a" finds that line by its normalised key and rewrites it as on.
TEST(ModsSave, Edits)
{
    struct row {
        const char *what, *file;
        std::vector<mod_entry> list;
        const char *want;
    } const k_rows[] = {
        {"the key as the line writes it, comment and old value dropped",
         "[Mods]\r\nmymod\\exefs\\Speed.pchtxt=on ; note\r\n", {entry("MyMod/exefs/speed.pchtxt", 0, 1)},
         "[Mods]\r\nmymod\\exefs\\Speed.pchtxt= off\r\n"},
        {"a new key after the last non-blank line of [mods], before the blank line",
         "[mods]\r\na = on\r\n\r\n[prompts]\r\nx = 1\r\n", {entry("b", 0, 1)},
         "[mods]\r\na = on\r\nb = off\r\n\r\n[prompts]\r\nx = 1\r\n"},
        {"an empty [mods] takes the key right after its header",
         "[mods]\n\n[prompts]\n", {entry("b", 1, 0)}, "[mods]\nb = on\n\n[prompts]\n"},
        {"a comment counts as the last line of [mods]", "[mods]\na = on\n; end\n\n", {entry("b", 0, 1)},
         "[mods]\na = on\n; end\nb = off\n\n"},
        {"[mods] appended to an LF file whose last line is not blank", "[prompts]\nx = 1\n", {entry("m", 0, 1)},
         "[prompts]\nx = 1\n\n[mods]\nm = off\n"},
        {"no second blank line when the file ends with one", "[prompts]\r\nx = 1\r\n\r\n", {entry("m", 0, 1)},
         "[prompts]\r\nx = 1\r\n\r\n[mods]\r\nm = off\r\n"},
        {"a file without final line end", "[prompts]\r\nx = 1", {entry("m", 0, 1)},
         "[prompts]\r\nx = 1\r\n\r\n[mods]\r\nm = off\r\n"},
        {"[mods] as the last line without line end", "[mods]", {entry("m", 0, 1)}, "[mods]\r\nm = off\r\n"},
        {"an empty file", "", {entry("m", 0, 1)}, "[mods]\r\nm = off\r\n"},
        {"a last key line without line end", "[mods]\nx = on", {entry("m", 0, 1)}, "[mods]\nx = on\nm = off\n"},
        {"every matching line of every [mods] section", "[mods]\na = on\n[x]\na = on\n[MODS]\n A  =on\n",
         {entry("a", 0, 1)}, "[mods]\na = off\n[x]\na = on\n[MODS]\n A  = off\n"},
        {"normalised keys: blanks at ::, backslashes, capitals",
         "[mods]\nFoo\\Bar.pchtxt::Fast Boot = on\n", {entry("foo/bar.pchtxt :: fast boot", 0, 1)},
         "[mods]\nFoo\\Bar.pchtxt::Fast Boot = off\n"},
        {"the key runs to the last =", "[mods]\na=b = on\n", {entry("a=b", 0, 1)}, "[mods]\na=b = off\n"},
        {"comments are not key lines", "[mods]\n;a = on\n #a = on\n", {entry("a", 0, 1)},
         "[mods]\n;a = on\n #a = on\na = off\n"},
        {"a line's own CR goes with its old value in an LF file", "[mods]\na = on\r\nb = on\n",
         {entry("a", 0, 1)}, "[mods]\na = off\nb = on\n"},
        {"only changed entries, in list order", "[mods]\n",
         {entry("z", 0, 1), entry("same", 0, 0), entry("y", 1, 0)}, "[mods]\nz = off\ny = on\n"},
        {"a later entry sees the lines an earlier one added", "[mods]\n", {entry("A", 0, 1), entry("a", 1, 0)},
         "[mods]\nA = on\n"},
        {"keys above the first header are outside [mods]", "a = on\n[mods]\n", {entry("a", 0, 1)},
         "a = on\n[mods]\na = off\n"},
        {"a byte-order mark before the first header stays, and [mods] is found behind it",
         "\xEF\xBB\xBF[mods]\r\na = on\r\n", {entry("a", 0, 1), entry("b", 0, 1)},
         "\xEF\xBB\xBF[mods]\r\na = off\r\nb = off\r\n"},
        {"[ mods ] is not [mods]", "[ mods ]\na = on\n", {entry("a", 0, 1)},
         "[ mods ]\na = on\n\n[mods]\na = off\n"},
        {"a key that would read as a header or a comment is never written; the others are",
         "[mods]\n",
         {entry("[60FPS] Mod", 0, 1), entry("Otro", 0, 1), entry(";Mod", 0, 1), entry("#Mod", 1, 0),
          entry(" [Mod", 0, 1), entry("\t#Mod/a.pchtxt :: #1", 0, 1)},
         "[mods]\nOtro = off\n"},
        {"no [mods] appended for keys never written", "[prompts]\nx = 1\n", {entry("[Mod", 0, 1)},
         "[prompts]\nx = 1\n"},
        {"names that work today: a leading blank, =, dots, non-ASCII, [ ; # further in", "[mods]\n",
         {entry(" Mod", 0, 1), entry("a=b", 0, 1), entry("v1.2.mod", 0, 1), entry("\xc3\x91" "and\xc3\xba", 0, 1),
          entry("Mod [x];#", 0, 1)},
         "[mods]\n Mod = off\na=b = off\nv1.2.mod = off\n\xc3\x91" "and\xc3\xba = off\nMod [x];# = off\n"},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(save(r.file, r.list), r.want) << r.what;
}

TEST(ModsSave, LongKeysInTheFileAreLeftAlone)
{
    // A 700-byte key is too long to be a key line, so the file's line stays as it is and the
    // 599-byte entry is appended as a new line.
    std::string key(700, 'k');
    std::string file = "[mods]\n" + key + " = on\n";
    std::string cut(599, 'k');
    mod_entry e = entry(cut.c_str(), 0, 1);
    EXPECT_EQ(save(file.c_str(), {e}), file + cut + " = off\n");
    // 699 bytes before the "=" still make a key line
    std::string file2 = "[mods]\n" + cut + std::string(100, ' ') + "=on\n";
    EXPECT_EQ(save(file2.c_str(), {e}), "[mods]\n" + cut + std::string(100, ' ') + "= off\n");
}

TEST(ModsSave, NothingChangedLeavesTheDocument)
{
    const char *file = "; mine\n[mods]\na = on ; kept\n";
    // An unchanged entry, or no entries at all, must give back the file's exact bytes, including
    // the comment after the value.
    EXPECT_EQ(save(file, {entry("a", 1, 1)}), file);
    EXPECT_EQ(save(file, {}), file);
}
