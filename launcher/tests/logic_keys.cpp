/*
 * Table-driven checks of how key codes move between INI names, display text and two-slot bindings.
 * kvk1 and kname, and likewise kparse and kvalue, are tested as round trips, so changing one
 * direction means keeping its partner in step. The kmove cases refill a 24-row binding array from
 * the k_krow defaults before each call, since kmove edits it in place.
 */
#include "logic.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>

// Wraps kname's buffer in a std::string; the longest expected name, "0xFFFFFFFF", uses 10 of its
// 16 chars.
static std::string name_of(unsigned code)
{
    char s[16];
    kname(code, s);
    return s;
}

static std::wstring shown(unsigned code)
{
    wchar_t s[48];
    kshow(code, s);
    return s;
}

// Case and surrounding blanks are ignored, NUM needs a digit and ignores what follows it, F takes
// only 1 to 12 (a bare F is the letter), hex saturates at 0xFFFFFFFF, and unknown names give 0.
TEST(KeyNames, IniNameToCode)
{
    struct row {
        const char *name;
        unsigned code;
    } const k_rows[] = {
        {"w", 0x57}, {"W", 0x57}, {"z", 0x5A}, {"1", 0x31}, {".", 0x2E}, {"\xe9", 0xE9},
        {"NUM5", 0x65}, {"num0", 0x60}, {"Num9x", 0x69}, {"NUM", 0}, {"NUMx", 0},
        {"F12", 0x7B}, {"f1", 0x70}, {"F13", 0}, {"F0", 0}, {"F", 0x46},
        {"0xBA", 0xBA}, {"0X2e", 0x2E}, {"0xZZ", 0}, {"0x1FFFFFFFF", 0xFFFFFFFF},
        {"none", 0}, {"NONE", 0}, {"", 0}, {"   \t ", 0}, {" \tq \r", 0x51},
        {"MOUSE1", 0x01}, {"mouse5", 0x06}, {"Ralt", 0xA5}, {"lshift", 0xA0}, {"CTRL", 0x11},
        {"Enter", 0x0D}, {"ESC", 0x1B}, {"bogus", 0},
        // only the first 23 bytes count: the blanks after ESC are then trailing ones
        {"ESC                    X", 0x1B},
        {"ESC                   X", 0},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(kvk1(r.name), r.code) << '"' << r.name << '"';
}

// Codes without a name, such as 0x7C just past F12, are written as uppercase 0x hex so that kvk1
// can read them back.
TEST(KeyNames, CodeToIniName)
{
    struct row {
        unsigned code;
        const char *name;
    } const k_rows[] = {
        {0, "none"},      {0x01, "MOUSE1"}, {0x06, "MOUSE5"}, {0x0D, "ENTER"}, {0xA5, "RALT"},
        {0x10, "SHIFT"},  {0x41, "A"},      {0x5A, "Z"},      {0x30, "0"},     {0x39, "9"},
        {0x70, "F1"},     {0x7B, "F12"},    {0x7C, "0x7C"},   {0x60, "NUM0"},  {0x65, "NUM5"},
        {0x69, "NUM9"},   {0xBA, "0xBA"},   {0x2E, "0x2E"},   {0x03, "0x03"},  {0x5B, "0x5B"},
        {0x1234, "0x1234"}, {0xFFFFFFFF, "0xFFFFFFFF"},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(name_of(r.code), r.name) << std::hex << r.code;
}

// Codes without a display name fall back to the INI hex spelling; 0 shows as a dash.
TEST(KeyNames, CodeToDisplayText)
{
    struct row {
        unsigned code;
        const wchar_t *text;
    } const k_rows[] = {
        {0, L"-"},
        {0x01, L"Rat\u00f3n izquierdo"},
        {0x06, L"Rat\u00f3n 5"},
        {0x0D, L"Intro"},
        {0x10, L"May\u00fas"},
        {0xA0, L"May\u00fas izq."},
        {0xA5, L"Alt der."},
        {0x60, L"Num 0"},
        {0x65, L"Num 5"},
        {0x7B, L"F12"},
        {0x57, L"W"},
        {0x31, L"1"},
        {0xBA, L"0xBA"},
        {0x2E, L"0x2E"},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(shown(r.code), r.text) << std::hex << r.code;
}

// 0 comes back too, because its name none reads as 0.
TEST(KeyNames, EveryCodeComesBackFromItsName)
{
    for (unsigned c = 1; c <= 255; c++)
        EXPECT_EQ(kvk1(name_of(c).c_str()), c) << name_of(c);
    for (unsigned c : {0u, 0x100u, 0xBEEFu, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(kvk1(name_of(c).c_str()), c) << name_of(c);
}

// No code or name may appear twice, so a lookup in either direction has one answer.
TEST(KeyNames, TableHoldsTwentyThreeDistinctNames)
{
    for (const vk_name_row &a : k_vkn)
        for (const vk_name_row &b : k_vkn)
            if (&a != &b) {
                EXPECT_NE(a.vk, b.vk);
                EXPECT_STRNE(a.name, b.name);
            }
}

// Only the first two comma fields are read; an empty, none or unknown field leaves 0 in its slot.
TEST(Bindings, ValueToCodes)
{
    struct row {
        const char *value;
        unsigned a, b;
    } const k_rows[] = {
        {"MOUSE1, ENTER", 0x01, 0x0D}, {"", 0, 0},          {"none, Q", 0, 0x51},
        {"W", 0x57, 0},                {"w", 0x57, 0},      {" E ,MOUSE3 ", 0x45, 0x04},
        {", Q", 0, 0x51},              {"Q,", 0x51, 0},     {"a, b, c", 0x41, 0},
        {"bogus, F12", 0, 0x7B},       {"none", 0, 0},      {".,0xBA", 0x2E, 0xBA},
    };
    for (const row &r : k_rows) {
        // 99 never appears as a result, so a slot that kparse leaves unwritten fails the check.
        unsigned c[2] = {99, 99};
        kparse(r.value, c);
        EXPECT_EQ(c[0], r.a) << '"' << r.value << '"';
        EXPECT_EQ(c[1], r.b) << '"' << r.value << '"';
    }
}

// An empty second slot is dropped, while an empty first slot is written as none to keep the second
// in place.
TEST(Bindings, CodesToValue)
{
    struct row {
        unsigned a, b;
        const char *value;
    } const k_rows[] = {
        {0, 0, "none"}, {0, 0x51, "none, Q"}, {0x57, 0, "W"}, {0x01, 0x0D, "MOUSE1, ENTER"},
        {0x65, 0x7B, "NUM5, F12"}, {0xBA, 0x2E, "0xBA, 0x2E"},
    };
    for (const row &r : k_rows) {
        unsigned c[2] = {r.a, r.b};
        char v[64];
        kvalue(c, v);
        EXPECT_STREQ(v, r.value);
    }
}

// Defaults must be spelled exactly as kvalue writes them: uppercase names joined by a comma and a
// blank.
TEST(Bindings, DefaultsAreWrittenAsTheyAreSpelled)
{
    for (const key_row &r : k_krow) {
        unsigned c[2];
        kparse(r.def, c);
        EXPECT_NE(c[0], 0u) << r.key;
        char v[64];
        kvalue(c, v);
        EXPECT_STREQ(v, r.def) << r.key;
    }
    unsigned a[2];
    kparse(k_krow[5].def, a);
    EXPECT_EQ(shown(a[0]), L"Rat\u00f3n derecho");
    EXPECT_EQ(shown(a[1]), L"Intro");
}

static void defaults(unsigned kv[24][2])
{
    for (int r = 0; r < 24; r++)
        kparse(k_krow[r].def, kv[r]);
}

// Slots are numbered row times 2 plus column; kmove returns the last row that lost the key, or -1.
// Slot 20 is row 10, column 0, which already holds Q.
TEST(Bindings, MoveTakesTheKeyFromEveryOtherSlot)
{
    unsigned kv[24][2];

    defaults(kv);
    EXPECT_EQ(kmove(kv, 0, 'Q'), 10);  // Q leaves "Tessik Climax  (L)"
    EXPECT_EQ(kv[0][0], (unsigned)'Q');
    EXPECT_EQ(kv[10][0], 0u);

    defaults(kv);
    EXPECT_EQ(kmove(kv, 20, 'Q'), -1);  // the slot that already holds it: nothing moves
    EXPECT_EQ(kv[10][0], (unsigned)'Q');

    defaults(kv);
    EXPECT_EQ(kmove(kv, 1, 'W'), 0);  // from an action's first slot to its second
    EXPECT_EQ(kv[0][0], 0u);
    EXPECT_EQ(kv[0][1], (unsigned)'W');

    defaults(kv);
    kv[3][1] = 'Q';
    kv[22][1] = 'Q';
    // Rows 3, 10 and 22 all held Q; all of them are cleared and 22 is returned.
    EXPECT_EQ(kmove(kv, 0, 'Q'), 22);  // all cleared, the last one named
    EXPECT_EQ(kv[3][1], 0u);
    EXPECT_EQ(kv[10][0], 0u);
    EXPECT_EQ(kv[22][1], 0u);

    defaults(kv);
    // Slot 10 is row 5's first slot, and only it is cleared.
    EXPECT_EQ(kmove(kv, 10, 0), -1);  // clearing names no action, though empty slots hold 0 too
    EXPECT_EQ(kv[5][0], 0u);
    EXPECT_EQ(kv[5][1], 0x0Du);
    EXPECT_EQ(kv[0][0], (unsigned)'W');
}

// Only exact words count, in any case; a trailing blank is not trimmed, so "off " leaves the
// camera on.
TEST(MouseSettings, CameraAndInvertSpellings)
{
    struct row {
        const char *value;
        int cam, inv;
    } const k_rows[] = {
        {"on", 1, 1},  {"ON", 1, 1},    {"yes", 1, 1},  {"Yes", 1, 1}, {"1", 1, 1},
        {"off", 0, 0}, {"OFF", 0, 0},   {"no", 0, 0},   {"No", 0, 0},  {"0", 0, 0},
        {"false", 1, 0}, {"TRUE", 1, 0}, {"", 1, 0},    {"00", 1, 0},  {"01", 1, 0},
        {"off ", 1, 0},
    };
    for (const row &r : k_rows) {
        EXPECT_EQ(kcam_on(r.value), r.cam) << '"' << r.value << '"';
        EXPECT_EQ(kinv_on(r.value), r.inv) << '"' << r.value << '"';
    }
}

// Half rounds up (0.05 to 1); zero, negative or unreadable values give 10, and overflow clamps to
// INT_MAX.
TEST(MouseSettings, SensitivityInTenths)
{
    struct row {
        const char *value;
        int tenths;
    } const k_rows[] = {
        {"2.25", 23}, {"9.9", 99}, {"0", 10},  {"-1", 10},  {"abc", 10}, {"", 10},
        {"0.04", 0},  {"0.05", 1}, {"1", 10},  {"5.0", 50}, {"1.5x", 15}, {" 0.3", 3},
        {"nan", 10},  {"1e300", INT_MAX}, {"inf", INT_MAX},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(ksens_tenths(r.value), r.tenths) << '"' << r.value << '"';
}

TEST(MouseSettings, SensitivityText)
{
    struct row {
        int tenths;
        const char *text;
    } const k_rows[] = {{23, "2.3"}, {50, "5.0"}, {1, "0.1"}, {10, "1.0"}};
    for (const row &r : k_rows) {
        char s[16];
        ksens_text(r.tenths, s);
        EXPECT_STREQ(s, r.text);
    }
}
