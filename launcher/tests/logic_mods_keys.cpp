// Keys of the switches file and the profiles, matched against the mod list.
#include "logic.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

// Each row pairs a raw key with the form mods_norm must give: ASCII capitals lowered, backslashes
// turned into slashes, blanks, tabs and CRs cut from the end, blanks and tabs cut from the front,
// and a :: with any blanks or tabs around it written as " :: ". In "a :::b" the first two colons
// become the separator and the third starts the block part, giving "a :: :b". A leading CR is
// kept, as the last row shows.
TEST(ModsNorm, Examples)
{
    struct row {
        const char *key, *want;
    } const k_rows[] = {
        {"  Foo\\Bar.pchtxt::Fast Boot  \r", "foo/bar.pchtxt :: fast boot"},
        {"Foo\\Bar.pchtxt :: #2", "foo/bar.pchtxt :: #2"},
        {"MyMod/exefs/Speed.pchtxt", "mymod/exefs/speed.pchtxt"},
        {"a\t::\t b", "a :: b"},
        {"a :::b", "a :: :b"},
        {"a::", "a ::"},
        {"two  blanks inside", "two  blanks inside"},
        {"Jos\xc3\x89", "jos\xc3\x89"},  // only ASCII capitals are lowered
        {"   ", ""},
        {"", ""},
        {"\tx", "x"},
        {"x \t\r \r", "x"},
        {"\rx", "\rx"},
    };
    for (const row &r : k_rows) {
        char out[700];
        // Filling the buffer with 'X' first means a missing terminator shows up as stray X bytes
        // in the comparison, instead of passing by chance on zeroed stack memory.
        memset(out, 'X', sizeof out);
        mods_norm(r.key, out);
        EXPECT_STREQ(out, r.want) << r.key;
    }
}

// The output buffer holds 700 bytes, so whatever the input, the normalised key must end in time
// for its terminator.
TEST(ModsNorm, NeverLongerThan698)
{
    std::string plain(1000, 'a'), colons;
    for (int i = 0; i < 200; i++)
        colons += "b::";
    char out[700];
    mods_norm(plain.c_str(), out);
    // A plain key of 1000 bytes is cut to 695 bytes.
    EXPECT_EQ(strlen(out), 695u);
    std::string at694(694, 'c');
    // The "::" begins right at byte 694, so it is still turned into " ::", which makes 697 bytes
    // and passes the 695 cut of plain bytes.
    mods_norm((at694 + "::d").c_str(), out);
    EXPECT_EQ(std::string(out), at694 + " ::");
    // Every "::" grows by blanks when normalised, so this input tests that the growth still stays
    // within the buffer.
    mods_norm(colons.c_str(), out);
    EXPECT_LE(strlen(out), 698u);
}

// The entry is zeroed so that no field is left undefined. want and built start equal, so the entry
// begins unchanged; snprintf cuts a key that is too long for the key field.
static mod_entry entry(int kind, const char *key, int want)
{
    mod_entry e;
    memset(&e, 0, sizeof e);
    e.kind = kind;
    snprintf(e.key, sizeof e.key, "%s", key);
    e.want = e.built = want;
    return e;
}

static std::vector<int> set_calls;
static std::vector<mod_entry> *set_list;
// The callback gets a pointer into the list, and record_set turns it into an index. set_list must
// point at the vector whose data() was passed to mods_profile.
static void record_set(mod_entry *e) { set_calls.push_back((int)(e - set_list->data())); }

// The wants column gives each of the six entries' want after the call, so "110101" means nothing
// changed. In "the key runs to the last =", the line "a=b = off" matches entry 5, keyed "a=b", and
// clears only that entry.
TEST(ModsProfile, Lines)
{
    struct row {
        const char *what, *text;
        const char *wants;  // want of every entry after the profile, as digits
        int adjusted, missing;
    } const k_rows[] = {
        {"on and off", "[mods]\nMyMod = off\nother=on\n", "010101", 2, 0},
        {"ON is off", "[mods]\nother = ON\n", "110001", 1, 0},
        {"a value beginning with on", "[mods]\nmymod = online\n", "110101", 1, 0},
        {"files and blocks count as missing", "[mods]\nmymod/a.pchtxt = off\nmymod/a.pchtxt :: #1 = off\n", "110101",
         0, 1},
        {"blank then ; is a key line that matches nothing", "[mods]\n ;mymod = off\n", "110101", 0, 1},
        {"a first byte of ; or # is a comment", "[mods]\n;mymod = off\n#mymod = off\n", "110101", 0, 0},
        {"no section, or another one", "mymod = off\n[prompts]\nmymod = off\n", "110101", 0, 0},
        {"section name without regard to case, sections reopened",
         "[MODS]\nmymod = off\n[x]\nother = on\n[Mods]\nother = on\n", "010101", 2, 0},
        {"[ mods ] is another section", "[ mods ]\nmymod = off\n", "110101", 0, 0},
        {"a header without ] runs to its line end", "[mods\nmymod = off\n", "110101", 0, 0},
        {"bytes after ] are ignored", "[mods] ; x\nmymod = off\n", "010101", 1, 0},
        {"header after blanks, CR LF lines", "  [mods]\r\nmymod\t=\toff\r\nother=on\r\n", "010101", 2, 0},
        {"the key runs to the last =", "[mods]\na=b = off\n", "110100", 1, 0},
        {"key normalised", "[mods]\n  MYMOD  = off\n", "010101", 1, 0},
        {"a line without = is skipped", "[mods]\nmymod off\n", "110101", 0, 0},
        {"every mod of that key, each counted", "[mods]\nm2 = off\n", "110100", 2, 0},
        {"a line naming a mod twice counts twice", "[mods]\nmymod = off\nmymod = on\n", "110101", 2, 0},
        {"an empty profile", "", "110101", 0, 0},
        {"a byte-order mark before the first header", "\xEF\xBB\xBF[mods]\r\nmymod = off\r\n", "010101", 1, 0},
    };
    for (const row &r : k_rows) {
        std::vector<mod_entry> list = {entry(0, "mymod", 1),       entry(1, "mymod/a.pchtxt", 1),
                                       entry(2, "mymod/a.pchtxt :: #1", 0), entry(0, "other", 1),
                                       entry(0, "x", 0),           entry(0, "a=b", 1)};
        // Two entries whose keys normalise alike replace entries 4 and 5, so the single line "m2 =
        // off" switches both off and counts 2.
        if (!strcmp(r.what, "every mod of that key, each counted"))
            list[4] = entry(0, "m2", 1), list[5] = entry(0, "M2", 1);
        // missing starts at -1 so that a call which never writes it fails the check.
        int missing = -1;
        set_calls.clear();
        set_list = &list;
        int adjusted = mods_profile(r.text, strlen(r.text), list.data(), (int)list.size(), &missing, record_set);
        std::string wants;
        for (const mod_entry &e : list)
            wants += (char)('0' + e.want);
        EXPECT_EQ(wants, r.wants) << r.what;
        EXPECT_EQ(adjusted, r.adjusted) << r.what;
        EXPECT_EQ(missing, r.missing) << r.what;
        EXPECT_EQ((int)set_calls.size(), r.adjusted) << r.what;
        // Each callback must name a kind-0 entry, and there is one callback per adjusted count.
        for (int i : set_calls)
            EXPECT_EQ(list[i].kind, 0) << r.what;
    }
}

TEST(ModsProfile, LongLinesArriveInPieces)
{
    // 799 bytes make one piece; the rest of the line is a piece of its own
    std::string filler(790, 'z');
    // The line "mymod = off ; " plus 790 z bytes is 804 bytes long. Its first 799-byte piece still
    // reads as mymod = off. The remaining five z bytes have no = and are skipped, so x = on is
    // read as usual.
    std::string text = "[mods]\nmymod = off ; " + filler + "\nx=on\n";
    mod_entry list[] = {entry(0, "mymod", 1), entry(0, "x", 0)};
    int missing = 0;
    EXPECT_EQ(mods_profile(text.c_str(), text.size(), list, 2, &missing, nullptr), 2);
    EXPECT_EQ(list[0].want, 0);
    EXPECT_EQ(list[1].want, 1);
    EXPECT_EQ(missing, 0);

    // a piece cut out of a long line is read as a line: here its tail names a mod
    std::string pad(799, 'p');
    // 799 p bytes fill one piece, so "x = off" arrives as a piece of its own and switches x off.
    text = "[mods]\n" + pad + "x = off\n";
    list[1].want = 1;
    EXPECT_EQ(mods_profile(text.c_str(), text.size(), list, 2, &missing, nullptr), 1);
    EXPECT_EQ(list[1].want, 0);
    EXPECT_EQ(missing, 0);

    // a key of more than 699 bytes is skipped
    std::string longkey(700, 'k');
    // The 700-byte key is neither matched nor counted as missing.
    text = "[mods]\n" + longkey + "=off\n";
    EXPECT_EQ(mods_profile(text.c_str(), text.size(), list, 2, &missing, nullptr), 0);
    EXPECT_EQ(missing, 0);
}

TEST(ModsProfile, EmptyListMakesEveryKeyMissing)
{
    int missing = 0;
    const char *text = "[mods]\nmymod = off\n";
    // A null list with count 0 can match nothing, so the key counts as missing. A null callback is
    // passed because nothing is adjusted.
    EXPECT_EQ(mods_profile(text, strlen(text), nullptr, 0, &missing, nullptr), 0);
    EXPECT_EQ(missing, 1);
}
