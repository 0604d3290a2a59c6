/*
 * Exercises the INI document: ini_parse splits bytes into the line array of an ini_doc, and
 * ini_get and ini_set find keys by section and key with case ignored. ini_join and ini_bytes turn
 * the lines back into exactly the bytes read. Each line keeps its own CR, so mixed line ends
 * survive a round trip. crlf records the style of the first line, which lines added by the code
 * follow. A file holding NUL bytes sets keep. doc_guard ties every parse to ini_free.
 */
#include "logic.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// Parsing in the constructor and freeing in the destructor gives each table row a fresh document.
// bytes() joins the lines into one buffer, copies it and frees it with free(). That shows the file
// exactly as it would be written.
struct doc_guard {
    ini_doc d;
    explicit doc_guard(const std::string &bytes) { EXPECT_TRUE(ini_parse(&d, bytes.data(), bytes.size())); }
    ~doc_guard() { ini_free(&d); }
    std::string bytes() const
    {
        size_t n = 0;
        char *p = ini_join(&d, &n);
        std::string s(p, n);
        free(p);
        return s;
    }
};

// line_kv's key buffer is 64 bytes, 63 characters plus the terminator, so k_key63 is the longest
// key and k_long_key is never a key at all.
const std::string k_long_key(64, 'k');
const std::string k_key63(63, 'k');

}  // namespace

// count is the number of line slots, and the text after the last line end is one more line. So
// "a\nb\r\n" holds 3: "a", "b\r" and an empty last line. When the first line has no line end, crlf
// takes its default of 1.
TEST(IniParse, LinesAndLineEndStyle)
{
    struct row {
        std::string bytes;
        int count, crlf, keep;
    } const k_rows[] = {
        {"", 1, 1, 0},                 // empty file: one empty line
        {"a = 1", 1, 1, 0},            // no line end at all: the default style
        {"a\nb", 2, 0, 0},
        {"a\nb\r\n", 3, 0, 0},         // the first line decides, not the later ones
        {"a\r\nb\n", 3, 1, 0},
        {"\n", 2, 0, 0},               // empty first line: LF alone
        {"\r\n", 2, 1, 0},             // first line just a CR
        {"\r\na\n", 3, 1, 0},
        {std::string("a = 1\r\nb\0c\r\n", 12), 1, 1, 1},  // NUL bytes: no values, never written back
    };
    for (const row &r : k_rows) {
        doc_guard g(r.bytes);
        EXPECT_EQ(g.d.count, r.count) << testing::PrintToString(r.bytes);
        EXPECT_EQ(g.d.crlf, r.crlf) << testing::PrintToString(r.bytes);
        EXPECT_EQ(g.d.keep, r.keep) << testing::PrintToString(r.bytes);
        // Only documents without keep must join back to the exact input bytes.
        if (!r.keep) {
            EXPECT_EQ(g.bytes(), r.bytes);
        }
    }
}

TEST(IniParse, NulFileReadsAsNoValues)
{
    // Everything in a file with a NUL is dropped: the lookup fails without touching out, and the
    // first line reads empty.
    doc_guard g(std::string("a = 1\n\0", 7));
    char out[8] = "x";
    EXPECT_EQ(ini_get(&g.d, nullptr, "a", 0, out, 8), 0);
    EXPECT_STREQ(out, "x");
    EXPECT_STREQ(g.d.lines[0], "");
}

// For a key line, line_kv copies the trimmed key and gives vs and ve as byte offsets of the value
// in the line, with blanks and a trailing CR cut off. With cut set, a ; or # after a blank ends
// the value, and that blank is dropped too; without cut the comment stays in the value. Comments,
// headers and lines without = return 0.
TEST(LineKv, KeyAndValueOffsets)
{
    struct row {
        const char *line;
        int cut, kv;
        const char *key, *value;
    } const k_rows[] = {
        {"a = 1", 0, 1, "a", "1"},
        {"a=b", 0, 1, "a", "b"},
        {"  key  \t=  \t value \t \r", 0, 1, "key", "value"},
        {"a =\r", 0, 1, "a", ""},
        {"a = ", 1, 1, "a", ""},
        {"key with blanks = x = y", 0, 1, "key with blanks", "x = y"},
        {"rumble = on ; vibration", 1, 1, "rumble", "on"},
        {"rumble = on ; vibration", 0, 1, "rumble", "on ; vibration"},
        {"k = v\t;c\r", 1, 1, "k", "v"},
        {"k = v\t# c", 1, 1, "k", "v"},
        {"a = #x ; y", 1, 1, "a", "#x"},   // a marker as the first byte belongs to the value
        {"a = ;x", 1, 1, "a", ";x"},
        {"a = a;b", 1, 1, "a", "a;b"},     // a marker after a non-blank belongs to the value
        {"a = a#b #c", 1, 1, "a", "a#b"},
        {"x", 0, 0, "", ""},
        {"", 0, 0, "", ""},
        {"\r", 0, 0, "", ""},
        {"  # a = 1", 0, 0, "", ""},
        {"; a = 1", 0, 0, "", ""},
        {"[a] = 1", 0, 0, "", ""},
        {"= 1", 0, 1, "", "1"},
    };
    for (const row &r : k_rows) {
        char key[64] = "untouched";
        int vs = -7, ve = -7;
        // vs and ve start at -7 so a row that is not a key line can prove they were not written.
        ASSERT_EQ(line_kv(r.line, r.cut, key, &vs, &ve), r.kv) << r.line;
        if (!r.kv) {
            EXPECT_STREQ(key, "untouched");
            EXPECT_EQ(vs, -7);
            continue;
        }
        EXPECT_STREQ(key, r.key) << r.line;
        // The value is read back from the offsets: ve - vs bytes starting at line + vs.
        EXPECT_EQ(std::string(r.line + vs, ve - vs), r.value) << r.line;
    }
}

TEST(LineKv, KeyLengthLimit)
{
    char key[64];
    int vs, ve;
    // 63 characters plus the terminator fill the 64-byte key exactly.
    EXPECT_EQ(line_kv((k_key63 + " = 1").c_str(), 0, key, &vs, &ve), 1);
    EXPECT_EQ(std::string(key), k_key63);
    // One more character makes the whole line not a key line, rather than giving a cut key.
    EXPECT_EQ(line_kv((k_long_key + " = 1").c_str(), 0, key, &vs, &ve), 0);
}

// A header is a [ after optional blanks. Its name runs to ] or the end of the line, CR excluded,
// and keeps its inner blanks, so "[ general ]" names a different section from general. Text after
// ] is ignored.
TEST(IniHeader, NameIsNotTrimmed)
{
    struct row {
        const char *line;
        int header;
        const char *name;
    } const k_rows[] = {
        {"[general]", 1, "general"},  {"  \t[general] ; c", 1, "general"},
        {"[ general ]", 1, " general "}, {"[general\r", 1, "general"},
        {"[general", 1, "general"},  {"[]", 1, ""},
        {"x[a]", 0, ""},              {"; [a]", 0, ""},
    };
    for (const row &r : k_rows) {
        char name[128] = "";
        EXPECT_EQ(ini_header(r.line, name), r.header) << r.line;
        if (r.header) {
            EXPECT_STREQ(name, r.name) << r.line;
        }
    }
    // The 128-byte name buffer holds 127 characters and the terminator. A 130-character name is
    // cut to 127, not refused.
    std::string longname(130, 'n');
    char name[128];
    ASSERT_EQ(ini_header(("[" + longname + "]").c_str(), name), 1);
    EXPECT_EQ(std::string(name), longname.substr(0, 127));
}

// Sections match without case, and keys before any header belong to no section. A null section
// searches every line. When a key matches more than once in scope, the last match wins, across
// separate blocks of one section too, so [g] and [G] give 3. out_size keeps out_size - 1 value
// bytes: 4 gives "abc", 1 gives "".
TEST(IniGet, ScopeCaseAndLastMatch)
{
    struct row {
        std::string bytes;
        const char *section, *key;
        int cut, out_size, found;
        const char *value;
    } const k_rows[] = {
        {"a = 1\r\n", nullptr, "a", 0, 128, 1, "1"},
        {"a = 1\na = 2\n", nullptr, "a", 0, 128, 1, "2"},
        {"[g]\na = 1\n[h]\na = 2\n[G]\na = 3\n[h]\n", "g", "a", 1, 128, 1, "3"},
        {"[g]\na = 1\n[h]\na = 2\n", "g", "a", 1, 128, 1, "1"},
        {"[g]\na = 1\n[h]\na = 2\n", nullptr, "a", 0, 128, 1, "2"},
        {"[GENERAL]\nRumble = on\n", "general", "rumble", 1, 128, 1, "on"},
        {"[ general ]\nrumble = on\n", "general", "rumble", 1, 128, 0, ""},
        {"rumble = on\n[general]\n", "general", "rumble", 1, 128, 0, ""},
        {"rumble = on\n[general]\n", nullptr, "rumble", 1, 128, 1, "on"},
        {"[general\nrumble = on\n", "general", "rumble", 1, 128, 1, "on"},
        {"[general] trailing\nrumble = on\n", "general", "rumble", 1, 128, 1, "on"},
        {"a =\r\n", nullptr, "a", 0, 128, 1, ""},
        {"a = abcdef\n", nullptr, "a", 0, 4, 1, "abc"},
        {"a = abcdef\n", nullptr, "a", 0, 1, 1, ""},
        {"aspect = stretch ; wide screen\n", nullptr, "aspect", 0, 128, 1, "stretch ; wide screen"},
        {"[general]\nlayout = labels ; mine\n", "general", "layout", 1, 128, 1, "labels"},
        {"[general]\n; rumble = off\n#rumble=off\n", "general", "rumble", 1, 128, 0, ""},
        {k_long_key + " = 1\n", nullptr, k_long_key.c_str(), 0, 128, 0, ""},
        {k_key63 + " = 1\n", nullptr, k_key63.c_str(), 0, 128, 1, "1"},
    };
    for (const row &r : k_rows) {
        doc_guard g(r.bytes);
        char out[128] = "untouched";
        ASSERT_EQ(ini_get(&g.d, r.section, r.key, r.cut, out, r.out_size), r.found)
            << testing::PrintToString(r.bytes);
        // A miss must leave out exactly as it was.
        EXPECT_STREQ(out, r.found ? r.value : "untouched") << testing::PrintToString(r.bytes);
    }
}

// An existing key is rewritten in place and every match in scope changes, so both "a" lines become
// 3. Only bytes vs to ve are replaced, keeping blanks and, with cut, the comment. A new key goes
// after the last non-blank line of the section's last block. A missing section is appended, after
// a blank line unless the file ends in one. New lines follow the first line's style, and an
// unended last line is ended first.
TEST(IniSet, RewritesInPlaceOrAddsOneLine)
{
    struct row {
        std::string before;
        const char *section, *key;
        int cut;
        const char *value;
        std::string after;
    } const k_rows[] = {
        // a missing file: the document of an empty file, CRLF
        {"", "general", "rumble", 1, "off", "[general]\r\nrumble = off\r\n"},
        {"", nullptr, "vsync", 0, "on", "vsync = on\r\n"},
        {"a = 1", nullptr, "b", 0, "2", "a = 1\r\nb = 2\r\n"},
        {"[general]\r\nlayout = auto\r\n\r\n[keyboard]\r\nup = W\r\n", "general", "rumble", 1, "off",
         "[general]\r\nlayout = auto\r\nrumble = off\r\n\r\n[keyboard]\r\nup = W\r\n"},
        {"[general]\nlayout = auto\n; note\n\n[x]\n", "general", "rumble", 1, "off",
         "[general]\nlayout = auto\n; note\nrumble = off\n\n[x]\n"},
        {"x = 1\r\n", "keyboard", "up", 1, "W", "x = 1\r\n\r\n[keyboard]\r\nup = W\r\n"},
        {"x = 1\r\n\r\n", "keyboard", "up", 1, "W", "x = 1\r\n\r\n[keyboard]\r\nup = W\r\n"},
        {"x = 1", "keyboard", "up", 1, "W", "x = 1\r\n\r\n[keyboard]\r\nup = W\r\n"},
        {"x = 1\n", "keyboard", "up", 1, "W", "x = 1\n\n[keyboard]\nup = W\n"},
        {"a = 1\nb = 2\r\n", nullptr, "c", 0, "3", "a = 1\nb = 2\r\nc = 3\n"},
        {"\na = 1\r\n", nullptr, "b", 0, "2", "\na = 1\r\nb = 2\n"},
        {"\r\na = 1\n", nullptr, "b", 0, "2", "\r\na = 1\nb = 2\r\n"},
        {"a = 1\na = 2\n", nullptr, "A", 0, "3", "a = 3\na = 3\n"},
        {"[general]\nrumble = on ; vibration\n", "general", "rumble", 1, "off",
         "[general]\nrumble = off ; vibration\n"},
        {"rumble = on ; vibration\n", nullptr, "rumble", 0, "off", "rumble = off\n"},
        {"a =\r\n", nullptr, "a", 0, "9", "a =9\r\n"},
        {"  a  =  1  \r\n", nullptr, "a", 0, "22", "  a  =  22  \r\n"},
        {"[GENERAL]\nRumble = on\n", "general", "rumble", 1, "off", "[GENERAL]\nRumble = off\n"},
        {"[ general ]\nrumble = on\n", "general", "rumble", 1, "off",
         "[ general ]\nrumble = on\n\n[general]\nrumble = off\n"},
        {"rumble = on\n[general]\n", "general", "rumble", 1, "off", "rumble = on\n[general]\nrumble = off\n"},
        {"[general]\n\n\n[x]\n", "general", "a", 1, "1", "[general]\na = 1\n\n\n[x]\n"},
        {"\n\n", nullptr, "a", 0, "1", "a = 1\n\n\n"},
        {"[general]\nlayout = auto", "general", "rumble", 1, "off", "[general]\nlayout = auto\nrumble = off\n"},
        {"[a]\nx = 1\n[b]\ny = 2\n[A]\nz = 3\n\n", "a", "w", 1, "4", "[a]\nx = 1\n[b]\ny = 2\n[A]\nz = 3\nw = 4\n\n"},
        {"[a]\nx = 1\n[b]\nx = 2\n[A]\nx = 3\n", "a", "x", 1, "9", "[a]\nx = 9\n[b]\nx = 2\n[A]\nx = 9\n"},
        {"# head\r\n", nullptr, "a", 0, "1", "# head\r\na = 1\r\n"},
        {k_long_key + " = 1\n", nullptr, k_long_key.c_str(), 0, "2", k_long_key + " = 1\n" + k_long_key + " = 2\n"},
    };
    for (const row &r : k_rows) {
        doc_guard g(r.before);
        ini_set(&g.d, r.section, r.key, r.cut, r.value);
        EXPECT_EQ(g.bytes(), r.after) << testing::PrintToString(r.before);
        EXPECT_EQ(g.d.keep, 0);
    }
}

// Editors that save UTF-8 with a byte-order mark put EF BB BF before the first line: it is no
// part of that line's header or key, and it stays at the head of the file.
TEST(IniBom, MarkIsNoPartOfTheFirstLine)
{
    const std::string k_mark = "\xEF\xBB\xBF";
    struct row {
        std::string before;
        const char *section, *key;
        int cut;
        const char *found;  // the value read before setting, null when absent
        const char *value;
        std::string after;
    } const k_rows[] = {
        {k_mark + "[general]\r\nrumble = off\r\n", "general", "rumble", 1, "off", "on",
         k_mark + "[general]\r\nrumble = on\r\n"},
        {k_mark + "[general]\r\nrumble = off\r\n\r\n[keyboard]\r\n", "general", "layout", 1, nullptr, "auto",
         k_mark + "[general]\r\nrumble = off\r\nlayout = auto\r\n\r\n[keyboard]\r\n"},
        {k_mark + "width = 1600\r\nheight = 900\r\n", nullptr, "width", 0, "1600", "1920",
         k_mark + "width = 1920\r\nheight = 900\r\n"},
        {k_mark, nullptr, "vsync", 0, nullptr, "on", k_mark + "vsync = on\r\n"},
        {k_mark + "\n", nullptr, "vsync", 0, nullptr, "on", k_mark + "vsync = on\n\n"},
        // only the very start of the file holds a mark
        {"[g]\n" + k_mark + "[general]\nrumble = off\n", "general", "rumble", 1, nullptr, "on",
         "[g]\n" + k_mark + "[general]\nrumble = off\n\n[general]\nrumble = on\n"},
    };
    for (const row &r : k_rows) {
        doc_guard g(r.before);
        // The untouched document must first join back to the same bytes, mark included.
        EXPECT_EQ(g.bytes(), r.before) << testing::PrintToString(r.before);
        char out[64] = "";
        EXPECT_EQ(ini_get(&g.d, r.section, r.key, r.cut, out, 64), r.found != nullptr)
            << testing::PrintToString(r.before);
        if (r.found) {
            EXPECT_STREQ(out, r.found) << testing::PrintToString(r.before);
        }
        ini_set(&g.d, r.section, r.key, r.cut, r.value);
        EXPECT_EQ(g.bytes(), r.after) << testing::PrintToString(r.before);
    }
}

TEST(IniSet, NewLineIsCutTo255Bytes)
{
    // The line added here is cut to 255 bytes in all: "k = " takes 4 of them, leaving 251 of the
    // 300 value bytes. count is 2 because the added line is followed by an empty last slot.
    doc_guard g("");
    std::string value(300, 'v');
    ini_set(&g.d, nullptr, "k", 0, value.c_str());
    ASSERT_EQ(g.d.count, 2);
    EXPECT_EQ(strlen(g.d.lines[0]), 255u);
    EXPECT_EQ(std::string(g.d.lines[0]), "k = " + value.substr(0, 251));
}

TEST(IniSet, ReadsBackWhatItWrote)
{
    // Both kinds of write read back: layout is rewritten in place, its comment surviving under
    // cut, and deadzone is a new line in the section.
    doc_guard g("[general]\r\nlayout = auto ; c\r\n");
    ini_set(&g.d, "general", "layout", 1, "labels");
    ini_set(&g.d, "general", "deadzone", 1, "0.20");
    char out[64];
    ASSERT_TRUE(ini_get(&g.d, "general", "layout", 1, out, 64));
    EXPECT_STREQ(out, "labels");
    ASSERT_TRUE(ini_get(&g.d, "general", "deadzone", 1, out, 64));
    EXPECT_STREQ(out, "0.20");
}

TEST(EnsureEol, AddsOnlyWhatIsMissing)
{
    // ensure_eol ends a last line that lacks an end in the file's style. A bare CR gets just its
    // LF, an LF-style file gets LF, and an empty file stays empty.
    struct row {
        std::string before, after;
    } const k_rows[] = {
        {"a", "a\r\n"}, {"a\r", "a\r\n"}, {"a\n", "a\n"}, {"x\na", "x\na\n"}, {"", ""}, {"a\r\nb", "a\r\nb\r\n"},
    };
    for (const row &r : k_rows) {
        doc_guard g(r.before);
        ensure_eol(&g.d);
        EXPECT_EQ(g.bytes(), r.after) << testing::PrintToString(r.before);
    }
}

TEST(IniDoc, EmptyRecordAndInsertGrowth)
{
    ini_doc d;
    // ini_init gives an empty record with no line array and the CRLF default.
    ini_init(&d);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.cap, 0);
    EXPECT_EQ(d.crlf, 1);
    EXPECT_EQ(d.lines, nullptr);
    ini_insert(&d, 0, "b");
    // The first insert allocates 64 slots.
    EXPECT_EQ(d.cap, 64);
    for (int i = 0; i < 64; i++)
        ini_insert(&d, d.count, "z");
    // The 65th line doubles the capacity to 128. An insert at index 0 shifts every later line up
    // one slot.
    EXPECT_EQ(d.cap, 128);
    ini_insert(&d, 0, "a");
    EXPECT_STREQ(d.lines[0], "a");
    EXPECT_STREQ(d.lines[1], "b");
    EXPECT_EQ(d.count, 66);
    ensure_eol(&d);  // the last line gets the CR of the default style and an empty line follows
    EXPECT_EQ(d.count, 67);
    EXPECT_STREQ(d.lines[65], "z\r");
    EXPECT_STREQ(d.lines[66], "");
    ini_free(&d);
    // ini_free leaves the record empty, with count 0 and no array.
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.lines, nullptr);

    ini_init(&d);  // the mods writer's start: an empty record, set and ended
    ini_set(&d, "x", "k", 1, "v");
    size_t n;
    char *b = ini_join(&d, &n);
    // On a record with no lines, ini_set writes the header and the key in CRLF style, as for an
    // empty file.
    EXPECT_EQ(std::string(b, n), "[x]\r\nk = v\r\n");
    free(b);
    ini_free(&d);
}

TEST(IniBytes, PiecesOfAnySizeMakeTheFile)
{
    // ini_bytes streams the joined file in pieces of at most size bytes, keeping its place in the
    // cursor so a writer can use a fixed buffer. Sizes 1 to 3 split CRLF pairs and the 3-byte mark
    // across calls.
    const std::string k_files[] = {"",           "a", "a\r\n", "\n\n", "[g]\r\nk = v\r\n\r\nlast",
                                   std::string(300, 'x') + "\ny", "\xEF\xBB\xBF", "\xEF\xBB\xBF[g]\r\n"};
    for (const std::string &bytes : k_files) {
        doc_guard g(bytes);
        for (size_t size : {1u, 2u, 3u, 7u, 64u}) {
            // A zeroed cursor starts at the beginning of the document.
            ini_cursor at = {0, 0};
            std::string got;
            char buf[64];
            size_t n;
            while ((n = ini_bytes(&g.d, &at, buf, size)) > 0) {
                got.append(buf, n);
                // A piece shorter than size is the last one, and the call after it must return 0.
                if (n < size)
                    break;
            }
            EXPECT_EQ(ini_bytes(&g.d, &at, buf, size), 0u);
            EXPECT_EQ(got, bytes) << "pieces of " << size;
        }
    }
}
