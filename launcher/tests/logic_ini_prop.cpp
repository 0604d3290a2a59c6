// Properties of the INI document over random documents (natively under the sanitizers):
// parse then join gives the bytes back, a set value reads back, and no other line changes.
#include "logic.h"

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Bytes that matter to the INI rules, heavy on the ones that change a line's meaning.
const char k_alpha[] = " \t\r\n\n[]==#;aBkKz.\x80\xff";
const char k_keych[] = "abkABK_";
const char k_valch[] = "0123456789abcxyz.-";

std::string random_bytes(std::mt19937 &rng)
{
    std::string s;
    int len = std::uniform_int_distribution<int>(0, 160)(rng);
    std::uniform_int_distribution<int> pick(0, (int)sizeof k_alpha - 2);
    std::uniform_int_distribution<int> whole(0, 9);
    while ((int)s.size() < len) {
        // whole lines now and then, so that headers and key lines of the scope are common
        static const char *const k_pieces[] = {"[a]\n", "[A]\r\n", "[ b ]\n", "k = 1\n", "K=2\r\n",
                                               "k = v ; c\n", "; k = x\n", "\n", "\r\n", "b = \n"};
        if (whole(rng) < 3)
            s += k_pieces[std::uniform_int_distribution<int>(0, 9)(rng)];
        else
            s += k_alpha[pick(rng)];
    }
    return s;
}

std::string random_word(std::mt19937 &rng, const char *set, int maxlen)
{
    int n = std::uniform_int_distribution<int>(1, maxlen)(rng);
    std::uniform_int_distribution<int> pick(0, (int)strlen(set) - 1);
    std::string s;
    for (int i = 0; i < n; i++)
        s += set[pick(rng)];
    return s;
}

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// The section of every line (empty before the first header), and whether it is a header.
void sections_of(const ini_doc &d, std::vector<std::string> &sec, std::vector<int> &head)
{
    std::string cur;
    for (int i = 0; i < d.count; i++) {
        char name[128];
        int h = ini_header(d.lines[i], name);
        if (h)
            cur = lower(name);
        sec.push_back(cur);
        head.push_back(h);
    }
}

}  // namespace

TEST(IniProperty, RandomDocuments)
{
    std::mt19937 rng(20240611);
    int rewrites = 0, inserts = 0, appends = 0;
    for (int iter = 0; iter < 4000; iter++) {
        std::string bytes = random_bytes(rng);
        ini_doc base, d;
        ASSERT_TRUE(ini_parse(&base, bytes.data(), bytes.size()));
        ASSERT_TRUE(ini_parse(&d, bytes.data(), bytes.size()));
        size_t n = 0;
        char *joined = ini_join(&base, &n);
        ASSERT_EQ(std::string(joined, n), bytes);
        free(joined);
        std::string pieces;
        char buf[16];
        size_t piece = std::uniform_int_distribution<size_t>(1, sizeof buf)(rng);
        ini_cursor at = {0, 0};
        while ((n = ini_bytes(&base, &at, buf, piece)) > 0)
            pieces.append(buf, n);
        ASSERT_EQ(pieces, bytes);

        std::vector<std::string> sec;
        std::vector<int> head;
        sections_of(base, sec, head);
        int cut = std::uniform_int_distribution<int>(0, 1)(rng);
        std::string section;
        int mode = std::uniform_int_distribution<int>(0, 2)(rng);
        if (mode == 1)
            section = random_word(rng, "abAB ", 3);
        else if (mode == 2 && !sec.empty())
            section = sec[std::uniform_int_distribution<int>(0, (int)sec.size() - 1)(rng)];
        const char *sp = section.empty() ? nullptr : section.c_str();
        std::string key = random_word(rng, k_keych, 2), value = random_word(rng, k_valch, 6);

        ini_set(&d, sp, key.c_str(), cut, value.c_str());
        ASSERT_EQ(d.keep, 0);
        char out[64] = "";
        ASSERT_TRUE(ini_get(&d, sp, key.c_str(), cut, out, 64)) << testing::PrintToString(bytes);
        ASSERT_EQ(std::string(out), value) << testing::PrintToString(bytes) << " [" << section << "] " << key;

        if (d.count == base.count) {
            // rewritten in place: only key lines of the scope, each keeping what surrounds its value
            int changed = 0;
            for (int i = 0; i < d.count; i++) {
                if (!strcmp(base.lines[i], d.lines[i]))
                    continue;
                char k[64];
                int vs, ve;
                ASSERT_TRUE(line_kv(base.lines[i], cut, k, &vs, &ve));
                ASSERT_EQ(lower(k), lower(key));
                ASSERT_FALSE(head[i]);
                if (sp) {
                    ASSERT_EQ(sec[i], lower(section));
                }
                ASSERT_EQ(std::string(base.lines[i], vs) + value + (base.lines[i] + ve), d.lines[i]);
                changed++;
            }
            rewrites += changed > 0;  // none when every matching line already held the value
        } else {
            // added: the old lines in order, among them one key line and maybe a header, a separating
            // line and a final empty line; the old last line may only have gained its line end
            std::string eol = d.crlf ? "\r" : "";
            int j = 0, keylines = 0, headers = 0;
            for (int i = 0; i < d.count; i++) {
                const char *now = d.lines[i];
                if (j < base.count && !strcmp(now, base.lines[j])) {
                    j++;
                    continue;
                }
                if (j == base.count - 1 && std::string(now) == std::string(base.lines[j]) + "\r" && i + 1 < d.count &&
                    !strcmp(d.lines[d.count - 1], "")) {
                    j++;
                    continue;
                }
                std::string s = now;
                if (s == key + " = " + value + eol)
                    keylines++;
                else if (sp && s == "[" + section + "]" + eol)
                    headers++;
                else
                    ASSERT_TRUE(s == eol || s.empty()) << testing::PrintToString(bytes) << " extra " << s;
            }
            ASSERT_EQ(j, base.count) << testing::PrintToString(bytes);
            ASSERT_EQ(keylines, 1);
            ASSERT_LE(d.count - base.count, headers ? 4 : 2);
            (headers ? appends : inserts)++;
        }
        ini_free(&base);
        ini_free(&d);
    }
    // every kind of change was met often
    EXPECT_GT(rewrites, 300);
    EXPECT_GT(inserts, 300);
    EXPECT_GT(appends, 300);
}
