// The mods tool's tree records, the list they make, and the mods window's texts.
#include "logic.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// UTF-16 units (in wchar_t) back to UTF-8, so expectations read as plain text.
static std::string u8(const wchar_t *w)
{
    std::string s;
    for (; *w; w++) {
        unsigned c = (unsigned)*w;
        // Combines a high surrogate with the next unit: D83C DFAE gives 0x10000 + (0x3C << 10) +
        // 0x3AE = 0x1F3AE, which the four-byte branch below then writes.
        if (c >= 0xD800 && c <= 0xDBFF && w[1]) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((unsigned)w[1] - 0xDC00);
            w++;
        }
        // UTF-8 lengths: one byte below 0x80, two below 0x800, three below 0x10000, otherwise
        // four.
        if (c < 0x80) {
            s += (char)c;
        } else if (c < 0x800) {
            s += (char)(0xC0 | c >> 6);
            s += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += (char)(0xE0 | c >> 12);
            s += (char)(0x80 | ((c >> 6) & 0x3F));
            s += (char)(0x80 | (c & 0x3F));
        } else {
            s += (char)(0xF0 | c >> 18);
            s += (char)(0x80 | ((c >> 12) & 0x3F));
            s += (char)(0x80 | ((c >> 6) & 0x3F));
            s += (char)(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// A finished reading of the tool's output.
struct reading {
    // Entries copied out of the reader, because read frees the reader's own array.
    std::vector<mod_entry> list;
    // Receives the state signature; starting at none makes output with no state line read as
    // "state none".
    char want[80] = "none";
    // Receives the state message; stays empty when no state line carries one.
    wchar_t err[600] = L"";
};

// Runs a reader through init, text and end on one whole text. prev stands for the list shown
// before the reread, whose unsaved switches carry over.
static reading read(const char *text, const std::vector<mod_entry> &prev = {})
{
    reading r;
    mods_reader m;
    mods_read_init(&m, prev.data(), (int)prev.size(), r.want, r.err);
    mods_read_text(&m, text);
    mods_read_end(&m);
    // Copies the mn entries before m.mi is freed, so the reading outlives the reader.
    r.list.assign(m.mi, m.mi + m.mn);
    free(m.mi);
    return r;
}

// One line per entry: kind key parent want/built in_file lines romfs "name" !warn ?info
static std::string summary(const reading &r)
{
    // Indexed by kind: 0 mod, 1 file, 2 block.
    static const char *const kinds[] = {"mod", "file", "block"};
    std::string s;
    for (const mod_entry &e : r.list) {
        char head[800];
        // p is the parent's index (-1 at the root), followed by want/built, in_file, lines and the
        // RomFS kind, so a single string comparison checks every field.
        snprintf(head, sizeof head, "%s %s p%d %d/%d f%d l%d r%d", kinds[e.kind], e.key, e.parent, e.want, e.built,
                 e.in_file, e.lines, e.romfs);
        s += head;
        s += " \"" + u8(e.name) + "\"";
        if (e.warn[0])
            s += " !" + u8(e.warn);
        if (e.info[0])
            s += " ?" + u8(e.info);
        s += "\n";
    }
    s += std::string("state ") + r.want;
    if (r.err[0])
        s += " " + u8(r.err);
    return s;
}

// Records are tab-separated. Mods and files take key, switch and name, then an optional warning
// and, for mods only, a RomFS word (romfs-only gives 2, romfs gives 1, anything else 0); blocks
// take key, switch, in_file, lines and name. A file hangs under the last mod and a block under the
// last file or mod, and each new mod ends the earlier mod's file. Short or unknown lines are
// dropped, words are case-sensitive, and number fields read a leading decimal (12abc is 12, 0x is
// 0).
TEST(ModsTree, RecordLines)
{
    struct row {
        const char *what, *text, *want;
    } const k_rows[] = {
        {"mod, file and block nest", "mod\tm\t1\tM\nfile\tm/a.pchtxt\t1\tA\nblock\tm/a.pchtxt :: X\t1\t1\t3\tX\n",
         "mod m p-1 1/1 f1 l0 r0 \"M\"\nfile m/a.pchtxt p0 1/1 f1 l0 r0 \"A\"\n"
         "block m/a.pchtxt :: X p1 1/1 f1 l3 r0 \"X\"\nstate none"},
        {"a block right under a mod", "mod\tm\t1\tM\nblock\tm :: #1\t0\t0\t2\tB\n",
         "mod m p-1 1/1 f1 l0 r0 \"M\"\nblock m :: #1 p0 0/0 f0 l2 r0 \"B\"\nstate none"},
        {"a file before any mod lies at the root, its block under it",
         "file\ta.pchtxt\t1\tA\nblock\ta.pchtxt :: #1\t1\t1\t1\tB\n",
         "file a.pchtxt p-1 1/1 f1 l0 r0 \"A\"\nblock a.pchtxt :: #1 p0 1/1 f1 l1 r0 \"B\"\nstate none"},
        {"a new mod ends the earlier mod's file",
         "mod\tm\t1\tM\nfile\tm/a\t1\tA\nmod\tn\t1\tN\nblock\tn :: #1\t1\t1\t1\tB\n",
         "mod m p-1 1/1 f1 l0 r0 \"M\"\nfile m/a p0 1/1 f1 l0 r0 \"A\"\nmod n p-1 1/1 f1 l0 r0 \"N\"\n"
         "block n :: #1 p2 1/1 f1 l1 r0 \"B\"\nstate none"},
        {"a block before anything lies at the root", "block\tb :: #1\t1\t1\t1\tB\n",
         "block b :: #1 p-1 1/1 f1 l1 r0 \"B\"\nstate none"},
        {"four, five and six fields of a mod",
         "mod\ta\t1\tA\nmod\tb\t1\tB\tbroken\nmod\tc\t0\tC\t\tromfs-only\nmod\td\t1\tD\t\tromfs\nmod\te\t1\tE\t\tother\n",
         "mod a p-1 1/1 f1 l0 r0 \"A\"\nmod b p-1 1/1 f1 l0 r0 \"B\" !broken\nmod c p-1 0/0 f1 l0 r2 \"C\"\n"
         "mod d p-1 1/1 f1 l0 r1 \"D\"\nmod e p-1 1/1 f1 l0 r0 \"E\"\nstate none"},
        {"a file takes a warning but no RomFS kind", "file\tf\t1\tF\tbad\tromfs\n",
         "file f p-1 1/1 f1 l0 r0 \"F\" !bad\nstate none"},
        {"too few fields, no tab, unknown words",
         "block\tb\t1\t1\t3\nmod\tm\t1\nmod\nfile\nstate\nhello\tx\t1\tX\nMOD\tm\t1\tM\n\n", "state none"},
        {"fields past the table are ignored", "block\tb\t1\t1\t2\tB\textra\tmore\n",
         "block b p-1 1/1 f1 l2 r0 \"B\"\nstate none"},
        {"switch and number fields read as decimal integers",
         "mod\ta\ton\tA\nmod\tb\t -1\tB\nblock\tc\t+2\t0x\t12abc\tC\nblock\td\t1\t1\t\tD\n",
         "mod a p-1 0/0 f1 l0 r0 \"A\"\nmod b p-1 -1/-1 f1 l0 r0 \"B\"\nblock c p1 2/2 f0 l12 r0 \"C\"\n"
         "block d p1 1/1 f1 l0 r0 \"D\"\nstate none"},
        {"info only for mods already listed",
         "info\tm\tearly\nmod\tm\t1\tM\nfile\tm/a\t1\tA\ninfo\tm/a\tfile\ninfo\tm\tabout m\nmod\tm\t0\tM2\ninfo\tx\tnone\n",
         "mod m p-1 1/1 f1 l0 r0 \"M\" ?about m\nfile m/a p0 1/1 f1 l0 r0 \"A\"\nmod m p-1 0/0 f1 l0 r0 \"M2\"\n"
         "state none"},
        {"info reaches every mod of that key", "mod\tm\t1\tA\nmod\tm\t1\tB\ninfo\tm\tboth\n",
         "mod m p-1 1/1 f1 l0 r0 \"A\" ?both\nmod m p-1 1/1 f1 l0 r0 \"B\" ?both\nstate none"},
        {"state with a message", "state\terror\tmod m: bad patch\n", "state error mod m: bad patch"},
        {"two states: the last signature, the first message", "state\tabc\tfirst\nstate\tdef\n", "state def first"},
        {"a later message replaces an earlier one", "state\tabc\tfirst\nstate\tdef\tsecond\n", "state def second"},
        {"an empty message leaves the earlier one", "state\tabc\tfirst\nstate\tdef\t\n", "state def first"},
        {"CR LF line ends and no final line end", "mod\tm\t1\tM\r\nfile\tm/a\t1\tA\r\nstate\tsig\tmsg\r",
         "mod m p-1 1/1 f1 l0 r0 \"M\"\nfile m/a p0 1/1 f1 l0 r0 \"A\"\nstate sig msg"},
        {"only one CR is dropped", "mod\tm\t1\tM\r\r\n", "mod m p-1 1/1 f1 l0 r0 \"M\r\"\nstate none"},
        {"UTF-8 names", "mod\tjos\xc3\xa9\t1\tJos\xc3\xa9 \xf0\x9f\x8e\xae\n",
         "mod jos\xc3\xa9 p-1 1/1 f1 l0 r0 \"Jos\xc3\xa9 \xf0\x9f\x8e\xae\"\nstate none"},
        {"malformed UTF-8 becomes a replacement character", "mod\tm\t1\tA\xff" "B\n",
         "mod m p-1 1/1 f1 l0 r0 \"A\xef\xbf\xbd" "B\"\nstate none"},
        {"empty output", "", "state none"},
    };
    // Info reaches only mods of its key that are already listed. In state lines the last signature
    // wins, and a message replaces the earlier one only when it is not empty; one CR before each
    // line end is dropped, and malformed UTF-8 becomes U+FFFD.
    for (const row &r : k_rows)
        EXPECT_EQ(summary(read(r.text)), r.want) << r.what;
}

// A text longer than its field is left empty rather than cut: a name keeps 299 units, a warning or
// state message 599, and an info 899. The two-byte letters show that the limit counts UTF-16
// units, not UTF-8 bytes.
TEST(ModsTree, TextsThatDoNotFitAreLeftEmpty)
{
    struct row {
        const char *word;
        int field;  // 1-based field the long text goes into
        size_t size;
        bool kept;
        size_t unit_bytes;  // a two-byte letter counts as one unit
    } const k_rows[] = {
        {"mod", 4, 299, true, 1},   {"mod", 4, 300, false, 1},  {"mod", 4, 299, true, 2},
        {"mod", 5, 599, true, 1},   {"mod", 5, 600, false, 1},  {"info", 3, 899, true, 1},
        {"info", 3, 900, false, 1}, {"state", 3, 599, true, 1}, {"state", 3, 600, false, 1},
    };
    for (const row &r : k_rows) {
        std::string longtext;
        for (size_t i = 0; i < r.size; i++)
            longtext += r.unit_bytes == 2 ? "\xc3\xa9" : "x";
        std::string text;
        if (!strcmp(r.word, "mod")) {
            text = r.field == 4 ? "mod\tm\t1\t" + longtext + "\n" : "mod\tm\t1\tM\t" + longtext + "\n";
        } else if (!strcmp(r.word, "info")) {
            text = "mod\tm\t1\tM\ninfo\tm\t" + longtext + "\n";
        } else {
            text = "state\tsig\t" + longtext + "\n";
        }
        reading got = read(text.c_str());
        // Picks the field that each row's long text went into: the state message, the mod's info,
        // its name (field 4) or its warning (field 5).
        const wchar_t *field = !strcmp(r.word, "state") ? got.err
                               : !strcmp(r.word, "info") ? got.list[0].info
                               : r.field == 4            ? got.list[0].name
                                                         : got.list[0].warn;
        EXPECT_EQ(wcslen(field), r.kept ? r.size : 0) << r.word << " field " << r.field << " of " << r.size;
    }
}

// Unlike the texts, keys and signatures are cut: a 700-character key keeps 599 characters, and a
// 100-character signature keeps 79.
TEST(ModsTree, KeysAndSignaturesAreCut)
{
    std::string key(700, 'k'), sig(100, 's');
    reading r = read(("mod\t" + key + "\t1\tM\nstate\t" + sig + "\n").c_str());
    ASSERT_EQ(r.list.size(), 1u);
    EXPECT_EQ(std::string(r.list[0].key), key.substr(0, 599));
    EXPECT_EQ(std::string(r.want), sig.substr(0, 79));
    // an info line names the mod by the same cut key
    r = read(("mod\t" + key + "\t1\tM\ninfo\t" + key + "x\tabout\n").c_str());
    // The info key is cut at the same length, loses its extra x, and so matches the mod.
    EXPECT_EQ(u8(r.list[0].info), "about");
}

// A zeroed mod-kind entry with the given key and switches, marked as written in the file; tests
// then set only the fields they need.
static mod_entry entry(const char *key, int want, int built)
{
    mod_entry e;
    memset(&e, 0, sizeof e);
    snprintf(e.key, sizeof e.key, "%s", key);
    e.want = want;
    e.built = built;
    e.in_file = 1;
    return e;
}

// A prev entry whose want differs from built holds a window change that is not yet saved. The
// reread keeps that want over the tool's switch, matching by key whatever the kind, and the last
// prev entry of a key wins. Keys absent from prev, such as new, take the tool's switch for both.
TEST(ModsTree, UnsavedSwitchesSurviveAReread)
{
    std::vector<mod_entry> prev = {
        entry("off", 0, 1),        // switched off, not saved
        entry("untouched", 1, 1),  // the tool's switch changes to 0
        entry("twice", 1, 0),      // the last of two changed entries wins
        entry("twice", 0, 1),
        entry("gone", 0, 1),
        entry("m/a :: #1", 0, 1),  // a block: matched by key whatever its kind
    };
    reading r = read("mod\toff\t1\tOff\nmod\tuntouched\t0\tU\nmod\ttwice\t1\tT\n"
                     "mod\tnew\t1\tN\nfile\tm/a :: #1\t1\tA\n",
                     prev);
    // off keeps its pending 0 against the tool's 1, untouched follows the tool to 0/0, and the
    // file under new hangs at index 3.
    EXPECT_EQ(summary(r), "mod off p-1 0/1 f1 l0 r0 \"Off\"\n"
                          "mod untouched p-1 0/0 f1 l0 r0 \"U\"\n"
                          "mod twice p-1 0/1 f1 l0 r0 \"T\"\n"
                          "mod new p-1 1/1 f1 l0 r0 \"N\"\n"
                          "file m/a :: #1 p3 0/1 f1 l0 r0 \"A\"\n"
                          "state none");
}

// A reading compared with the list before it: only a switch the file now sets otherwise counts,
// not one changed in the window, nor an entry that came or went.
TEST(ModsTree, MovedSwitchesAreTheFilesOwn)
{
    // The pending entries here are pending (0 over 1) and the first twice (1 over 0); the last
    // twice is settled at 1.
    std::vector<mod_entry> prev = {entry("same", 1, 1), entry("pending", 0, 1), entry("twice", 1, 0),
                                   entry("twice", 1, 1), entry("gone", 1, 1)};
    struct row {
        const char *reading;
        bool moved;
    } const k_rows[] = {
        {"mod\tsame\t1\tS\nmod\tpending\t1\tP\nmod\tnew\t0\tN\n", false},
        {"mod\tsame\t0\tS\nmod\tpending\t1\tP\n", true},
        {"mod\tpending\t0\tP\n", true},
        {"mod\ttwice\t1\tT\n", false},  // the last of equal keys, as a reading carries a switch
        {"mod\ttwice\t0\tT\n", true},
    };
    for (const row &r : k_rows) {
        SCOPED_TRACE(r.reading);
        reading now = read(r.reading, prev);
        // The results show that mods_moved compares each reading's built switch with built of the
        // last prev entry of the same key; keys found in only one list, and changes made in the
        // window, don't count.
        EXPECT_EQ(mods_moved(prev.data(), (int)prev.size(), now.list.data(), (int)now.list.size()), r.moved);
    }
}

// The first line makes a 32-entry array; going past 32 entries doubles it to 64, and all 34
// entries fit.
TEST(ModsTree, ArrayStartsAt32AndDoubles)
{
    std::string text;
    for (int i = 0; i < 33; i++)
        text += "mod\tm" + std::to_string(i) + "\t1\tM\n";
    reading r;
    mods_reader m;
    mods_read_init(&m, nullptr, 0, r.want, r.err);
    mods_read_line(&m, "mod\ta\t1\tA", 10);
    EXPECT_EQ(m.cap, 32);
    mods_read_text(&m, text.c_str());
    EXPECT_EQ(m.mn, 34);
    EXPECT_EQ(m.cap, 64);
    mods_read_end(&m);
    // The array stays the caller's to free after mods_read_end.
    free(m.mi);
}

// Keys k0 to k299 repeat every 300 entries, so k5 sits at 5, 305, 605 and 905 and its last is 905;
// k299's last is 899; k300 never occurs.
TEST(ModsTree, KeyIndexFindsTheLastOfEqualKeys)
{
    std::vector<mod_entry> mi;
    for (int i = 0; i < 1000; i++)
        mi.push_back(entry(("k" + std::to_string(i % 300)).c_str(), 1, 1));
    mods_index x;
    ASSERT_TRUE(idx_init(&x, 0));
    for (int i = 0; i < 1000; i++)
        idx_add(&x, mi.data(), i);
    EXPECT_EQ(idx_last(&x, mi.data(), "k5"), 905);
    EXPECT_EQ(idx_last(&x, mi.data(), "k299"), 899);
    EXPECT_EQ(idx_last(&x, mi.data(), "k300"), -1);
    idx_free(&x);
}

// A warning adds a "! " prefix, and RomFS kinds 2 and 1 add different notes for mods. A block not
// enabled in its file notes @disabled, and a file ignores its RomFS kind.
TEST(ModsTree, ItemTexts)
{
    struct row {
        int kind, in_file, romfs;
        const wchar_t *name, *warn, *want;
    } const k_rows[] = {
        {0, 1, 0, L"Speed", L"", L"Speed"},
        {0, 1, 0, L"Speed", L"no such target", L"! Speed"},
        {0, 1, 2, L"HD", L"", L"HD   (archivos RomFS: sin recompilar)"},
        {0, 1, 1, L"Mix", L"bad", L"! Mix   (+ archivos RomFS)"},
        {2, 0, 0, L"Fast boot", L"", L"Fast boot   (@disabled en el archivo)"},
        {2, 1, 0, L"Fast boot", L"", L"Fast boot"},
        {1, 0, 2, L"a.pchtxt", L"", L"a.pchtxt"},
    };
    for (const row &r : k_rows) {
        mod_entry e = entry("k", 1, 1);
        e.kind = r.kind;
        e.in_file = r.in_file;
        e.romfs = r.romfs;
        wcscpy(e.name, r.name);
        wcscpy(e.warn, r.warn);
        wchar_t out[400];
        mods_item_text(&e, out, 400);
        EXPECT_EQ(u8(out), u8(r.want));
    }
}

// Only the first exact "mods": with one blank after the colon counts, and the key's case must
// match. The value ends at the next quote with no escape handling, or at the end of the text. It
// is cut to 79 characters, and is none when missing.
TEST(ModsTree, BuiltSignature)
{
    struct row {
        const char *json, *want;
    } const k_rows[] = {
        {"{\"dump\": \"C:\\\\d\", \"mods\": \"3f2a\"}", "3f2a"},
        {"{\"mods\": \"\"}", ""},
        {"{\"mods\": \"a\\\"b\"}", "a\\"},
        {"{\"mods\": \"unterminated", "unterminated"},
        {"{\"mods\":\"nospace\"}", "none"},
        {"{\"Mods\": \"x\"}", "none"},
        {"", "none"},
        {"{\"mods\": \"first\", \"mods\": \"second\"}", "first"},
        {"{\"mods\": \"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234\"}",
         "0123456789012345678901234567890123456789012345678901234567890123456789012345678"},
    };
    for (const row &r : k_rows) {
        char out[80];
        // Filled with X so that a missing terminator or a leftover byte would show in the
        // comparison.
        memset(out, 'X', sizeof out);
        mods_built_value(r.json, out);
        EXPECT_STREQ(out, r.want) << r.json;
    }
}

// The command quotes each path, runs the script isolated with -I, and passes the exefs target only
// when the flag is 1; with 0 that argument is empty, which leaves two blanks.
TEST(ModsTree, CommandLine)
{
    const wchar_t *py = L"C:\\Juegos de Jos\u00e9\\deps\\python\\python.exe", *root = L"C:\\Juegos de Jos\u00e9",
                  *mods = L"C:\\Juegos de Jos\u00e9\\mods", *ini = L"C:\\Juegos de Jos\u00e9\\config\\mods.ini";
    wchar_t out[1040];
    EXPECT_EQ(mods_cmdline(out, 1040, py, root, mods, 1, ini), 1);
    EXPECT_EQ(u8(out), u8(L"\"C:\\Juegos de Jos\u00e9\\deps\\python\\python.exe\" -I \"C:\\Juegos de Jos\u00e9\\scripts"
                          L"\\pchtxt.py\" tree \"C:\\Juegos de Jos\u00e9\\mods\" \"C:\\Juegos de Jos\u00e9\\targets"
                          L"\\exefs\\main\" \"--ini=C:\\Juegos de Jos\u00e9\\config\\mods.ini\""));
    EXPECT_EQ(mods_cmdline(out, 1040, py, root, mods, 0, ini), 1);
    EXPECT_EQ(u8(out), u8(L"\"C:\\Juegos de Jos\u00e9\\deps\\python\\python.exe\" -I \"C:\\Juegos de Jos\u00e9\\scripts"
                          L"\\pchtxt.py\" tree \"C:\\Juegos de Jos\u00e9\\mods\"  \"--ini=C:\\Juegos de Jos\u00e9"
                          L"\\config\\mods.ini\""));
    // Never cut: a command of 1039 units fits, one of 1040 is refused and leaves nothing.
    size_t shortest = wcslen(out);
    // shortest is the flag-0 length just printed. Padding the mods path to 1039 + extra units
    // tests the limit on both sides: 1039 units plus the terminator fit in 1040, and one more is
    // refused.
    for (size_t extra : {0, 1}) {
        std::wstring longmods = std::wstring(mods) + std::wstring(1039 - shortest + extra, L'm');
        // The X fill shows that a refusal writes an empty string rather than a cut command.
        wmemset(out, L'X', 1040);
        EXPECT_EQ(mods_cmdline(out, 1040, py, root, longmods.c_str(), 0, ini), extra ? 0 : 1) << extra;
        EXPECT_EQ(wcslen(out), extra ? 0u : 1039u) << extra;
    }
}

// A step line starts with [i/n] and ends with " ..."; it yields i - 1 for i from 1 to 10 and
// accepts a leading zero. Anything else gives -1, including 11, a leading blank or an overflowing
// number.
TEST(ModsText, StepLines)
{
    struct row {
        const wchar_t *line;
        int step;
    } const k_rows[] = {
        {L"[6/10] traducir ...", 5}, {L"[1/10] tools ...", 0},    {L"[10/10] selftest ...", 9},
        {L"[6/10] traducir: ok", -1}, {L"[11/10] x ...", -1},     {L"[0/10] x ...", -1},
        {L"[6/99] x ...", 5},         {L"[6] x ...", -1},         {L" [6/10] x ...", -1},
        {L"[6 /10] x ...", -1},       {L"[/10] x ...", -1},       {L"[6/10] x ..", -1},
        {L"[06/10] x ...", 5},        {L"[99999999999/10] ...", -1}, {L"", -1},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(mods_step(r.line), r.step) << u8(r.line);
}

// Code 0 means success. Milliseconds print as whole minutes and seconds, rounded down and never
// folded into hours, so 4294967295 ms is 4294967 s, which is 71582 minutes and 47 seconds. Any
// other code gives the stopped text.
TEST(ModsText, RebuildClock)
{
    struct row {
        unsigned long code, ms;
        const char *want;
    } const k_rows[] = {
        {0, 65000, "Recompilado en 1:05. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar."},
        {0, 999, "Recompilado en 0:00. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar."},
        {0, 600000, "Recompilado en 10:00. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar."},
        {0, 4294967295ul, "Recompilado en 71582:47. El juego lleva estos mods desde el pr\xc3\xb3ximo Jugar."},
        {1, 65000, "La recompilaci\xc3\xb3n se detuvo (el registro dice por qu\xc3\xa9). Corr\xc3\xadgelo y pulsa "
                   "Aplicar de nuevo antes de jugar."},
    };
    for (const row &r : k_rows) {
        wchar_t out[400];
        mods_done_text(r.code, r.ms, out, 400);
        EXPECT_EQ(u8(out), r.want);
    }
}

// Rows follow the priority of the texts: a running rebuild with its clock and step label, then
// missing Python, then unsaved switches, then a want of error, then a built signature that differs
// (case counts), then none, then up to date. An entry counts as RomFS only by its own RomFS kind,
// so a block keyed under hd still needs a rebuild.
TEST(ModsText, StatusRowsInOrder)
{
    // code and hd hold an unsaved 0 over a built 1; same is settled.
    mod_entry code = entry("code", 0, 1), romfs = entry("hd", 0, 1), same = entry("same", 1, 1);
    romfs.romfs = 2;
    // A block-kind entry with a key under hd but no RomFS kind of its own.
    mod_entry romfs_block = entry("hd :: #1", 0, 1);
    romfs_block.kind = 2;
    struct row {
        std::vector<mod_entry> list;
        const char *want, *built;
        int running, step, python;
        unsigned long ms;
        const char *text;
    } const k_rows[] = {
        {{code}, "error", "x", 1, -1, 0, 0, "Recompilando... 0:00   (iniciando)"},
        {{code}, "a", "a", 1, 5, 1, 125000, "Recompilando... 2:05   (traduciendo)"},
        {{code}, "a", "a", 1, 9, 1, 1000, "Recompilando... 0:01   (autoprueba)"},
        {{code}, "a", "b", 0, -1, 0, 0,
         "No se encontr\xc3\xb3 Python: la lista de mods y la recompilaci\xc3\xb3n lo necesitan."},
        {{romfs, same}, "error", "b", 0, -1, 1, 0,
         "Cambiado. Aplicar lo guarda: los archivos RomFS no necesitan recompilar (se leen al arrancar el juego)."},
        {{romfs, code}, "a", "a", 0, -1, 1, 0,
         "Cambiado. Aplicar guarda los interruptores y compila el juego con ellos."},
        {{romfs_block}, "a", "a", 0, -1, 1, 0,
         "Cambiado. Aplicar guarda los interruptores y compila el juego con ellos."},
        {{same}, "error", "error", 0, -1, 1, 0,
         "Un mod activado no se puede usar (marcado con !): desact\xc3\xadvalo o qu\xc3\xadtalo."},
        {{same}, "abc", "ABC", 0, -1, 1, 0, "El juego se compil\xc3\xb3 con otros mods distintos: pulsa Aplicar."},
        {{}, "none", "none", 0, -1, 1, 0, "El juego est\xc3\xa1 compilado sin mods de c\xc3\xb3" "digo."},
        {{same}, "abc", "abc", 0, -1, 1, 0, "El juego est\xc3\xa1 compilado con estos mods."},
    };
    for (const row &r : k_rows) {
        wchar_t out[400];
        mods_status_text(r.list.data(), (int)r.list.size(), r.want, r.built, r.running, r.ms, r.step, r.python, out,
                         400);
        EXPECT_EQ(u8(out), r.text);
    }
}

// Without a selection, the note is the error, or a hint that depends on whether the list is empty.
// With a selection, the error is ignored and the entry is described: a mod with its key, warning,
// RomFS note and info on separate lines; a block with its @enabled or @disabled state and its line
// count in singular or plural; a file with its key.
TEST(ModsText, Notes)
{
    mod_entry mod = entry("mymod", 1, 1), block = entry("mymod/a.pchtxt :: Fast", 1, 1);
    mod.romfs = 1;
    wcscpy(mod.warn, L"falta el parche");
    wcscpy(mod.info, L"Hace todo m\u00e1s r\u00e1pido.");
    block.kind = 2;
    block.lines = 3;
    mod_entry one = block, none = block, off = block, file = entry("mymod/a.pchtxt", 1, 1), ro = entry("hd", 1, 1);
    one.lines = 1;
    none.lines = 0;
    off.in_file = 0;
    off.lines = 2;
    file.kind = 1;
    ro.romfs = 2;
    mod_entry list[] = {mod};
    struct row {
        const mod_entry *sel;
        int mn;
        const wchar_t *err;
        const char *want;
    } const k_rows[] = {
        {nullptr, 0, L"",
         "No hay mods en C:\\Juegos de Jos\xc3\xa9\\mods. Copia all\xc3\xad tal cual la carpeta de un mod de emulador "
         "(parches de c\xc3\xb3" "digo exefs\\, archivos romfs\\) y pulsa Actualizar."},
        {nullptr, 0, L"scripts\\pchtxt.py tree fall\u00f3", "scripts\\pchtxt.py tree fall\xc3\xb3"},
        {nullptr, 1, L"",
         "Selecciona un mod para ver sus detalles. Gris = desactivado por s\xc3\xad mismo o con el mod o archivo de "
         "arriba."},
        {nullptr, 1, L"mensaje", "mensaje"},
        {&mod, 1, L"mensaje",
         "mymod   (mod)\nfalta el parche\nTambi\xc3\xa9n tiene archivos RomFS: al desactivar el mod tambi\xc3\xa9n se "
         "omiten (esos no necesitan recompilar).\nHace todo m\xc3\xa1s r\xc3\xa1pido."},
        {&block, 1, L"", "mymod/a.pchtxt :: Fast   (bloque, escrito bajo @enabled, 3 l\xc3\xadneas de parche)"},
        {&one, 1, L"", "mymod/a.pchtxt :: Fast   (bloque, escrito bajo @enabled, 1 l\xc3\xadnea de parche)"},
        {&none, 1, L"", "mymod/a.pchtxt :: Fast   (bloque, escrito bajo @enabled, 0 l\xc3\xadneas de parche)"},
        {&off, 1, L"",
         "mymod/a.pchtxt :: Fast   (bloque, escrito bajo @disabled (apagado salvo que lo actives aqu\xc3\xad), 2 "
         "l\xc3\xadneas de parche)"},
        {&file, 1, L"", "mymod/a.pchtxt   (archivo)"},
        {&ro, 1, L"",
         "hd   (mod)\nSolo archivos RomFS (texturas, modelos, sonidos...): el juego los lee al arrancar, sin "
         "recompilar."},
    };
    for (const row &r : k_rows) {
        wchar_t out[1400];
        mods_note_text(list, r.mn, r.sel, r.err, L"C:\\Juegos de Jos\u00e9\\mods", out, 1400);
        EXPECT_EQ(u8(out), r.want);
    }
    // Unlike the tree texts, a note too long for its buffer is cut: a 599-character key plus an
    // 899-unit info fill all 1399 units before the terminator.
    mod_entry big = entry(std::string(599, 'k').c_str(), 1, 1);
    for (int i = 0; i < 899; i++)
        big.info[i] = L'i';
    big.info[899] = 0;
    wchar_t out[1400];
    mods_note_text(&big, 1, &big, L"", L"", out, 1400);
    EXPECT_EQ(wcslen(out), 1399u);
}

// Missing mods and code each add a clause to the profile text.
TEST(ModsText, ProfileStatus)
{
    struct row {
        int adjusted, missing, code;
        const char *want;
    } const k_rows[] = {
        {3, 0, 0, "Perfil \xc2\xab" "Juego original\xc2\xbb: 3 mods ajustados. Pulsa Aplicar para guardarlo."},
        {0, 1, 1,
         "Perfil \xc2\xab" "Juego original\xc2\xbb: 0 mods ajustados (algunos del perfil no est\xc3\xa1n en mods\\). "
         "Pulsa Aplicar para guardarlo (incluye c\xc3\xb3" "digo: recompila)."},
    };
    for (const row &r : k_rows) {
        wchar_t out[400];
        mods_profile_text(L"Juego original", r.adjusted, r.missing, r.code, out, 400);
        EXPECT_EQ(u8(out), r.want);
    }
}

// A mod is named once, for its own switch or for one of its files or blocks; a mod whose name
// the file can hold, or whose switch is unchanged, is not named.
TEST(ModsText, UnsavedSwitches)
{
    // Builds a named entry under the given parent index.
    auto at = [](const char *key, const wchar_t *name, int want, int built, int parent) {
        mod_entry e = entry(key, want, built);
        wcscpy(e.name, name);
        e.parent = parent;
        return e;
    };
    // Entry 0 and its block 1 are changed, as are Otro (2) and the file of ;Mod (5); #Mod and ;Mod
    // themselves are settled.
    const std::vector<mod_entry> list = {
        at("[60FPS] Mod", L"[60FPS] Mod", 0, 1, -1),  at("[60FPS] Mod/a.pchtxt :: Fast", L"Fast", 1, 0, 0),
        at("Otro", L"Otro", 0, 1, -1),                at("#Mod", L"#Mod", 1, 1, -1),
        at(";Mod", L";Mod", 1, 1, -1),                at(";Mod/x.pchtxt", L"x.pchtxt", 0, 1, 4),
    };
    const char *tail = ": config\\mods.ini no admite un nombre que empiece por [, ; o #. Cambia el nombre de ";
    struct row {
        int from, to, named;
        std::string want;
    } const k_rows[] = {
        {0, 6, 2,
         std::string("No se guardaron los interruptores de \xc2\xab[60FPS] Mod\xc2\xbb, \xc2\xab;Mod\xc2\xbb") + tail +
             "sus carpetas en mods\\ y pulsa Actualizar."},
        {0, 3, 1,
         std::string("No se guard\xc3\xb3 el interruptor de \xc2\xab[60FPS] Mod\xc2\xbb") + tail +
             "su carpeta en mods\\ y pulsa Actualizar."},
        {2, 5, 0, ""},
    };
    // Each row tests a slice of list. [0,6) names [60FPS] Mod once, for itself and its block, and
    // names ;Mod through its changed file, giving 2. [0,3) names only [60FPS] Mod, since Otro's
    // name is allowed. [2,5) names none and leaves the output empty.
    for (const row &r : k_rows) {
        // Starts as x so that a row naming nothing shows the output was cleared.
        wchar_t out[2048] = L"x";
        std::vector<mod_entry> part(list.begin() + r.from, list.begin() + r.to);
        for (mod_entry &e : part)
            e.parent = e.parent < 0 ? -1 : e.parent - r.from;
        EXPECT_EQ(mods_unsaved_text(part.data(), (int)part.size(), out, 2048), r.named);
        EXPECT_EQ(u8(out), r.want);
    }
}

// u8w returns 1 only when the UTF-16 text and its terminator fit; on failure out is left empty.
// Truncated sequences and encoded surrogates become U+FFFD.
TEST(ModsText, Utf8ToUtf16)
{
    wchar_t out[4];
    EXPECT_EQ(u8w("abc", 3, out, 4), 1);
    EXPECT_EQ(u8(out), "abc");
    EXPECT_EQ(u8w("abcd", 4, out, 4), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(u8w("\xf0\x9f\x8e\xae", 4, out, 4), 1);  // one letter, two units
    EXPECT_EQ(out[0], 0xD83C);
    EXPECT_EQ(out[1], 0xDFAE);
    // a plus a surrogate pair needs 3 units and a terminator, one more than the 3 allowed.
    EXPECT_EQ(u8w("a\xf0\x9f\x8e\xae", 5, out, 3), 0);
    EXPECT_EQ(u8w("\xc3", 1, out, 4), 1);              // cut inside a letter
    EXPECT_EQ(out[0], 0xFFFD);
    EXPECT_EQ(u8w("\xed\xa0\x80", 3, out, 4), 1);      // an encoded surrogate is malformed
    EXPECT_EQ(out[0], 0xFFFD);
}
