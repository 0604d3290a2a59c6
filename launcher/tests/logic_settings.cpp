/*
 * Checks the helpers that turn stored setting texts into values a settings window shows, and back.
 * Leading integers and numbers are read from free text, and option and check-box texts become an
 * index or an on/off state, falling back to a default. Slider values become a position between 0
 * and a last step, a label, and the text written back to the file. Device override sections are
 * counted in a parsed document. Every test is table-driven, with one expected result per row.
 */
#include "logic.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>

namespace {

// Only the values matter to the reading rules; the shown texts are the settings table's.
const setting_opt k_renderer[] = {{"vulkan", L""}, {"opengl", L""}};
const setting_opt k_layout[] = {{"auto", L""}, {"positional", L""}, {"labels", L""}};
const setting_opt k_aniso[] = {{"game", L""}, {"2", L""}, {"4", L""}, {"8", L""}, {"16", L""}};
const setting_opt k_vsync[] = {{"auto", L""}, {"display", L""}, {"clock", L""},
                               {"off", L""},  {"on", L""},      {"mailbox", L""}};

}  // namespace

// int_lead skips leading blanks, takes a + or - sign and stops at the first non-digit. Text
// without digits gives 0, and an overflowing number gives 2000000000.
TEST(SettingsText, IntegerReading)
{
    struct row {
        const char *text;
        int value;
    } const k_rows[] = {
        {"1280", 1280}, {" 1600", 1600}, {"99999", 99999}, {"abc", 0}, {"", 0},
        {"-5", -5},     {"12x", 12},     {"+7", 7},         {"99999999999999", 2000000000},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(int_lead(r.text), r.value) << r.text;
}

// num_lead reads the longest leading number. "1e" reads as 1 because an exponent without digits is
// dropped, and "-" or "." alone gives 0.
TEST(SettingsText, NumberReading)
{
    struct row {
        const char *text;
        double value;
    } const k_rows[] = {
        {"1.23", 1.23}, {"-2", -2}, {"abc", 0}, {"1.0", 1}, {".5", 0.5}, {"1e2", 100}, {"1e", 1},
        {"144", 144},   {"0.10 ; c", 0.1}, {"-", 0}, {".", 0}, {"2.5x", 2.5}, {"", 0},
    };
    for (const row &r : k_rows)
        EXPECT_DOUBLE_EQ(num_lead(r.text), r.value) << r.text;
    // Number overflow gives infinity, but the words nan and inf are not read as numbers.
    EXPECT_TRUE(isinf(num_lead("1e999")));
    EXPECT_EQ(num_lead("nan"), 0);
    EXPECT_EQ(num_lead("inf"), 0);
}

// Matching ignores case and also takes each key's own spellings: GL for opengl, Label for labels,
// 16x for 16. Text that matches nothing, such as "dx12", or "3" for anisotropy, gives the fallback
// index. A spelling that belongs to another key, like gl under layout, gives the fallback too.
TEST(SettingsText, OptionChoice)
{
    struct row {
        const char *key;
        const setting_opt *opts;
        int nopts, fallback;
        const char *text;
        int pick;
    } const k_rows[] = {
        {"renderer", k_renderer, 2, 0, "GL", 1},
        {"renderer", k_renderer, 2, 0, "gl", 1},
        {"renderer", k_renderer, 2, 0, "OpenGL", 1},
        {"renderer", k_renderer, 2, 0, "Vulkan", 0},
        {"renderer", k_renderer, 2, 0, "dx12", 0},
        {"layout", k_layout, 3, 1, "Label", 2},
        {"layout", k_layout, 3, 1, "LABELS", 2},
        {"layout", k_layout, 3, 1, "xyz", 1},
        {"layout", k_layout, 3, 1, "gl", 1},             // a spelling of another row
        {"anisotropic_filtering", k_aniso, 5, 0, "16x", 4},
        {"anisotropic_filtering", k_aniso, 5, 0, "3", 0},
        {"anisotropic_filtering", k_aniso, 5, 0, "8", 3},
        {"anisotropic_filtering", k_aniso, 5, 0, "game", 0},
        {"anisotropic_filtering", k_aniso, 5, 0, "", 0},
        {"vsync", k_vsync, 6, 2, "adaptive", 2},
        {"vsync", k_vsync, 6, 2, "", 2},
        {"vsync", k_vsync, 6, 2, "Mailbox", 5},
        {"vsync", k_vsync, 6, 2, "auto", 0},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(opt_pick(r.key, r.opts, r.nopts, r.fallback, r.text), r.pick) << r.key << " = " << r.text;
}

// rumble is on unless the text is false, no, 0 or off in any case, so empty text is on.
// frame_time_overlay is on only for texts like 1 or ON; "true" and "01" leave it off.
TEST(SettingsText, CheckBoxes)
{
    struct row {
        const char *key, *text;
        int on;
    } const k_rows[] = {
        {"rumble", "false", 0}, {"rumble", "NO", 0},  {"rumble", "0", 0},     {"rumble", "Off", 0},
        {"rumble", "yes", 1},   {"rumble", "", 1},    {"rumble", "on", 1},    {"rumble", "2", 1},
        {"frame_time_overlay", "true", 0}, {"frame_time_overlay", "1", 1}, {"frame_time_overlay", "ON", 1},
        {"frame_time_overlay", "01", 0},   {"frame_time_overlay", "", 0},  {"frame_time_overlay", "off", 0},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(check_on(r.key, r.text), r.on) << r.key << " = " << r.text;
}

TEST(SettingsText, SliderPositions)
{
    // The last position is the range divided by the step: (3.0 - 0.5) / 0.05 = 50.
    EXPECT_EQ(slider_last(0.5, 3.0, 0.05), 50);
    EXPECT_EQ(slider_last(60, 120, 1), 60);
    EXPECT_EQ(slider_last(0, 0.5, 0.01), 50);
    EXPECT_EQ(slider_last(0, 2.0, 0.05), 40);
    // A position is (value - min) / step, rounded and clamped to 0..last. For example, (1.23 -
    // 0.5) / 0.05 = 14.6 gives 15, and (89.5 - 60) / 1 = 29.5 gives 30.
    struct row {
        double value, min, step;
        int last, pos;
    } const k_rows[] = {
        {1.23, 0.5, 0.05, 50, 15}, {1.0, 0.5, 0.05, 50, 10}, {-2, 0.5, 0.05, 50, 0},  {144, 60, 1, 60, 60},
        {0.10, 0, 0.01, 50, 10},   {1e300, 0.5, 0.05, 50, 50}, {-1e300, 0, 0.01, 50, 0}, {89.5, 60, 1, 60, 30},
    };
    for (const row &r : k_rows)
        EXPECT_EQ(slider_pos(r.value, r.min, r.step, r.last), r.pos) << r.value;
    EXPECT_EQ(slider_pos(HUGE_VAL, 0.5, 0.05, 50), 50);
}

// Values are built as min plus steps times step, as a slider gives them. The scale label shows
// 1280 x 720 multiplied and rounded: 1.23 gives 1574.4 and 885.6, shown as 1574 x 886. Fractions
// of deadzone and rumble_strength are shown as percent.
TEST(SettingsText, SliderLabels)
{
    struct row {
        const char *key;
        double value;
        const wchar_t *label;
    } const k_rows[] = {
        {"resolution_scale", 1.23, L"1.23x   (1574 x 886)"},
        {"resolution_scale", 0.5 + 10 * 0.05, L"1.00x   (1280 x 720)"},
        {"resolution_scale", 3.0, L"3.00x   (3840 x 2160)"},
        {"frame_rate", 144, L"144 fps"},
        {"frame_rate", 60 + 30 * 1.0, L"90 fps"},
        {"deadzone", 0.10, L"10 %"},
        {"deadzone", 0 + 29 * 0.01, L"29 %"},
        {"rumble_strength", 0 + 20 * 0.05, L"100 %"},
    };
    for (const row &r : k_rows) {
        wchar_t out[96];
        slider_text(r.key, r.value, out, 96);
        EXPECT_STREQ(out, r.label) << r.key << " " << r.value;
    }
    // A five-wide buffer holds four characters and the terminator, so the label is cut to "144 ".
    wchar_t small[5];
    slider_text("frame_rate", 144, small, 5);
    EXPECT_STREQ(small, L"144 ");
    wchar_t big[96];
    slider_text("resolution_scale", 1e300, big, 96);  // absurd stored values stay within the label
    EXPECT_LT(wcslen(big), 96u);
}

// Scale and rumble texts keep at least one decimal and drop a trailing second zero. Deadzone
// always has two decimals, and frame_rate has none. The 0.5 + 11 * 0.05 row must still give "1.05"
// despite floating-point error.
TEST(SettingsText, SliderIniTexts)
{
    struct row {
        const char *key;
        double value;
        const char *text;
    } const k_rows[] = {
        {"resolution_scale", 0.5 + 20 * 0.05, "1.5"},  {"resolution_scale", 0.5 + 10 * 0.05, "1.0"},
        {"resolution_scale", 0.5 + 11 * 0.05, "1.05"}, {"resolution_scale", 0.5 + 15 * 0.05, "1.25"},
        {"deadzone", 0 + 20 * 0.01, "0.20"},           {"deadzone", 0 + 10 * 0.01, "0.10"},
        {"frame_rate", 60 + 30 * 1.0, "90"},           {"rumble_strength", 0 + 20 * 0.05, "1.0"},
        {"rumble_strength", 0 + 3 * 0.05, "0.15"},     {"rumble_strength", 0.0, "0.0"},
    };
    for (const row &r : k_rows) {
        char out[64];
        slider_ini(r.key, r.value, out);
        EXPECT_STREQ(out, r.text) << r.key << " " << r.value;
    }
}

// The count is the number of "[device name]" sections holding a counted key line, not the number
// of lines: the first row has three such lines in two sections. Headers are matched without regard
// to case. "[ device A]", "[deviceA]" and "[device]" do not count, and neither do comment lines or
// input and button_prompts lines.
TEST(SettingsText, DeviceOverrides)
{
    struct row {
        std::string bytes;
        int count;
    } const k_rows[] = {
        {"[device A]\ndeadzone = 0.2\n[device B]\nlayout = labels\nrumble = off\n[Device C]\ninput = keyboard\n", 2},
        {"[general]\nlayout = auto\n", 0},
        {"rumble = on\n[general]\n", 0},
        {"[ device A]\nrumble = on\n", 0},
        {"[deviceA]\nrumble = on\n", 0},
        {"[device]\nrumble = on\n", 0},
        {"[device A]\n; rumble = on\n#layout=x\n", 0},
        {"[DEVICE A]\r\nRUMBLE_STRENGTH = 1 ; mine\r\n[device A]\r\nlayout = x\r\n", 2},
        {"[device A]\nbutton_prompts = xbox\ninput = x\n", 0},
        {"[device 045e:028e]\nup = 1\ndeadzone=0.3\nrumble=on\n[general]\nrumble = off\n", 1},
        {"\xEF\xBB\xBF[device A]\r\nrumble = off\r\n", 1},  // a byte-order mark is no part of the header
    };
    for (const row &r : k_rows) {
        ini_doc d;
        ASSERT_TRUE(ini_parse(&d, r.bytes.data(), r.bytes.size()));
        EXPECT_EQ(count_devover(&d), r.count) << r.bytes;
        ini_free(&d);
    }
}
